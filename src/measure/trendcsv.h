// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <vector>

// The trend as a table: one row per plot tick, for a spreadsheet or a script.

struct TrendPoint
{
    double time; // seconds since the epoch
    double value;
};
// In time order, as a trace holds them.
using TrendSeries = std::vector<TrendPoint>;

// A plot tick stamps its three points within microseconds of each other;
// ticks are a second apart. Points closer than this are one tick's.
inline constexpr double SameTickSeconds = 0.5;

// "time,pH,temperature_C,volts", then a row per tick: the local date and time
// to the second without a zone (2026-12-15T23:59:59), then the three values
// with a period as the decimal separator whatever the locale. The row's time
// is the pH point's; a trace that has no point at a tick (a value that was
// not a number is not plotted, and each trace drops its own oldest points)
// leaves its cell empty, and the row takes the time of the points it has.
QByteArray trendCsv(const TrendSeries &ph, const TrendSeries &temperature,
                    const TrendSeries &volts);
