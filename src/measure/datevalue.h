// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QTime>

// A date-time value that may carry a date, a time of day, both or neither
// (the zero value: no date set). Text forms differ by what it carries.
struct DateValue
{
    QDate date; // null when the value has no date part
    QTime time; // null or midnight when the value has no time of day

    bool hasDate() const { return date.isValid(); }
    bool hasTime() const { return time.isValid() && time != QTime(0, 0); }
    bool isZero() const { return !hasDate() && !hasTime(); }
    bool operator==(const DateValue &o) const
    {
        return date == o.date &&
               (time.isValid() ? time : QTime(0, 0)) == (o.time.isValid() ? o.time : QTime(0, 0));
    }
};
