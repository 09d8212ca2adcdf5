// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

// The date and time of day for the graph, the log and its header, so that
// tests can stand a minute before midnight.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same moment in UTC, for what keeps its times so; the system's
    // clock gives it without the local time's conversion.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};
