// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clock.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

// Notices the wall clock being set: by hand, by a time server that jumps, by
// a machine waking up with its clock wrong. Stamps keep coming from the wall
// clock as it is, so a reader who finds times going backwards needs to be
// told why. Between two looks the wall clock should move as far as the
// monotonic one; a difference beyond a few seconds is a step, not drift.
class ClockStepWatch
{
public:
    // Time servers slew small errors away; only a set clock moves this far.
    static constexpr std::chrono::seconds Threshold{5};

    // The step since the last look (wall minus monotonic), when it is one;
    // the first look only sets the baseline.
    std::optional<std::chrono::milliseconds> look(const QDateTime &wall, Clock::Monotonic monotonic)
    {
        const bool first = !m_wall.isValid();
        const qint64 wallMs = first ? 0 : m_wall.msecsTo(wall);
        const auto monoMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(monotonic - m_monotonic);
        m_wall = wall;
        m_monotonic = monotonic;
        if (first)
            return std::nullopt;
        const std::chrono::milliseconds step{wallMs - monoMs.count()};
        if (step > Threshold || step < -Threshold)
            return step;
        return std::nullopt;
    }
    std::optional<std::chrono::milliseconds> look(const Clock &clock)
    {
        return look(clock.nowUtc(), clock.monotonic());
    }

    // "clock stepped -3600 s", whole seconds, signed.
    static QString text(std::chrono::milliseconds step)
    {
        return QStringLiteral("clock stepped %1%2 s")
            .arg(step.count() < 0 ? QStringLiteral("-") : QStringLiteral("+"))
            .arg(seconds(step) < 0 ? -seconds(step) : seconds(step));
    }
    // Rounded to the nearest second, away from zero at the half.
    static qint64 seconds(std::chrono::milliseconds step)
    {
        const qint64 ms = step.count();
        return ms < 0 ? -((-ms + 500) / 1000) : (ms + 500) / 1000;
    }

private:
    QDateTime m_wall;
    Clock::Monotonic m_monotonic{};
};
