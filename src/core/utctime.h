// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

// The one form a moment takes in our files and messages: ISO 8601 in UTC
// with milliseconds, "2027-01-03T15:04:05.123Z". Milliseconds keep the order
// of two events of one cycle for a reader that sorts.
//
// The line statistics and the calibration certificate have always given
// whole seconds ("2027-01-03T15:04:05Z"); their readers keep that form.
enum class UtcForm
{
    Milliseconds,
    Seconds,
};

// Empty for an invalid moment.
QString utcText(const QDateTime &at, UtcForm form = UtcForm::Milliseconds);

// A moment read back: either form, or any ISO 8601 time with an offset, is
// taken and given in UTC; invalid when the text is none of those.
QDateTime fromUtcText(const QString &text);
