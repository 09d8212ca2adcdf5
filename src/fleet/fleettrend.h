// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stationsnapshot.h"

#include <QDateTime>
#include <QList>
#include <cmath>
#include <deque>

// A station's pH, temperature and flow since the fleet window opened, for
// its detail's trend: at most a day of it, one point per two seconds (the
// last reading of each), in a few bytes a point, so that a day of five
// hundred stations fits in memory.
class FleetTrend
{
public:
    static constexpr qint64 KeptMs = 24LL * 3600 * 1000;
    static constexpr qint64 BucketMs = 2000;

    struct Point
    {
        qint64 atMs; // UTC, ms since the epoch
        float ph;    // NaN: not given
        float temperature;
        float flow;
    };

    void add(const FleetTrendPoint &p)
    {
        if (!p.at.isValid())
            return;
        const qint64 at = p.at.toMSecsSinceEpoch();
        const auto f = [](const std::optional<double> &v) {
            return v ? static_cast<float>(*v) : std::nanf("");
        };
        const Point point{at, f(p.ph), f(p.temperature), f(p.flow)};
        if (!m_points.empty() && at / BucketMs == m_points.back().atMs / BucketMs)
            m_points.back() = point;
        else if (m_points.empty() || at > m_points.back().atMs)
            m_points.push_back(point);
        while (!m_points.empty() && m_points.back().atMs - m_points.front().atMs > KeptMs)
            m_points.pop_front();
    }
    const std::deque<Point> &points() const { return m_points; }

private:
    std::deque<Point> m_points;
};
