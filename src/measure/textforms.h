// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "datevalue.h"

#include <QString>
#include <optional>

class QLocale;

// The program's text forms. Each is the one place its rule lives; all go
// through QLocale() (the default locale) except the module values, which the
// modules send with a period whatever the operator's locale.

// Shortest form with up to 15 significant digits, no trailing zeros, no point
// for a whole number, no digit grouping. ASCII digits, "-" and "E" in every
// locale; only the decimal separator is the locale's.
// Exponent form begins where the magnitude is at least 1e15 or below 1e-4
// (0.0001 still prints in full, 0.00001 as 1E-05).
QString numberToText(double value);
// The same form in the given locale (the log file's numbers use QLocale::c()).
QString numberToText(double value, const QLocale &locale);

// At least one digit before the decimal separator and at most maxDecimals
// after it, trailing zeros left out (the "0.####" pattern for four); the same
// characters as numberToText.
QString numberToFixedText(double value, int maxDecimals);

// Exactly this many decimals, trailing zeros kept ("2612.40"); the same
// characters as numberToText, and no "-" before a value that rounds to zero.
QString numberToDecimals(double value, int decimals);

// As numberToDecimals, with a "+" before a value that does not round to zero
// or below (a change, an offset): "+22.3", "-4.9", "0.0".
QString numberToSignedDecimals(double value, int decimals);

// What numberToText writes, in the same locale, or what the operator types
// in the locale's own digits and signs. Blanks around the number are allowed;
// digit grouping is not, so "2.5777" in a decimal-comma locale is refused
// rather than read as 25777.
std::optional<double> textToNumber(const QString &text);

// A module's value field: an optional sign, digits with leading zeros and an
// optional period, blanks around it allowed. Anything else is not a number.
std::optional<double> moduleValueToNumber(const QString &text);

// The locale's long time form without its time zone: log rows carry their
// time of day in it (through dateToText) and the log reader reads them with it.
QString longTimeFormat(const QLocale &locale);

// The locale's short date with a four-digit year, the long time form added
// when the value carries a time of day; a value without a date gives the long
// time form alone (never a time zone).
QString dateToText(const DateValue &value);

// The format of that short date with a four-digit year, for date editors.
QString shortDateFormat();

// The locale's short date with a two- or four-digit year, optionally followed
// by a time of day. Two-digit years 00 to 29 are 20xx, 30 to 99 are 19xx.
std::optional<DateValue> textToDate(const QString &text);
