// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <chrono>

// The date and time of day for the graph, the log and its header, so that
// tests can stand a minute before midnight; and a reading that only ever
// goes forward, for what lasts a while (delays, shelves), which a clock set
// back or forward by hand or by a time server must not stretch or cut.
class Clock
{
public:
    using Monotonic = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same moment in UTC, for what keeps its times so; the system's
    // clock gives it without the local time's conversion.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    // Time since some fixed moment of this run; never set, never stepped.
    virtual Monotonic monotonic() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    Monotonic monotonic() const override { return std::chrono::steady_clock::now(); }
};
