// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The items of the program's comma-separated files: the log, the alarm
// journal, the stored limits. Older tools read these files, so every byte
// here is part of their format.
namespace CsvItems {

// "text" with an embedded double quote doubled, so a CSV reader gives back
// exactly the text that was written.
QString textItem(const QString &text);
// #yyyy-mm-dd# whatever the locale.
QString dateItem(const QDate &date);
// Period as decimal separator whatever the locale, no grouping, at most 15
// significant digits; exponent form where the read-outs use it too.
QString numberItem(double value);
// Items joined by single commas, then CR LF; no items gives an empty line.
QString line(const QStringList &items = {});

} // namespace CsvItems
