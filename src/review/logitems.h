// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The items of a log row as the log reader reads them: the time of day, the
// numbers, and the litres read-out's text.

#include <QByteArrayView>
#include <QLocale>
#include <optional>

// A row's time item: seconds after midnight. Read are hours, minutes and
// seconds with any separators, 24-hour or 12-hour with AM/PM (A.M., am, a
// and the like) before or after, and the given locale's long and short time
// forms with its own AM/PM texts and digits.
std::optional<int> parseTimeOfDay(QByteArrayView item, const QLocale &locale);

// The litres item: the read-out's text, written with the decimal separator
// of the writer's locale and never grouped, so a single period or a single
// comma is the decimal separator; the given locale's own separator and
// digits are read too. Empty, ambiguous (both a period and a comma) or no
// number: nothing, a gap in the trace.
std::optional<double> parseLitersText(QByteArrayView item, const QLocale &locale);

// A number item as the logger writes it: digits with an optional period,
// minus sign and exponent; anything else is nothing.
std::optional<double> parseNumberItem(const char *begin, const char *end);
