// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <deque>
#include <optional>
#include <utility>

// How fast a total grows: what it gained over its last hour of
// readings, per hour. The total is the program's sum of the flow
// readings it accepted, each a second of pulses, so its hour is 3600
// readings, whatever the clock did meanwhile: while none come (the line
// lost, the module silent, its channel off) the total stands still and
// so does its hour. A total that drops (the totaliser reset) counts on
// from where it was. Known once an hour of readings lies behind.
class HourlyRate
{
public:
    std::optional<double> add(double total);

private:
    double m_lastTotal = 0;
    bool m_any = false;
    qint64 m_elapsed = 0; // readings after the first: seconds of pulses
    double m_offset = 0;  // what the total's drops took away
    // (elapsed, total + offset), a minute apart at least: an hour is 61.
    std::deque<std::pair<qint64, double>> m_samples;
};
