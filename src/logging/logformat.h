// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/csvitems.h"
#include "measure/quantities.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

struct MeasurementRecord;

// The log file's text: items, lines, the header block and the row. Older
// tools read these files, so every byte here is part of the format.
namespace LogFormat {

using CsvItems::dateItem;
using CsvItems::line;
using CsvItems::numberItem;
using CsvItems::textItem;

// The 12 lines written each time a log file is opened.
QString header(const MeasurementRecord &record, const QDate &today, const QString &logFileName);

// One row: the time of day in the locale's long time form, the record's
// eight numbers, and the text of the total-litres read-out as shown. A
// quantity that is not fresh is an empty item (an empty text for the
// read-out), which readers take as a gap.
QString row(const MeasurementRecord &record, const QTime &timeOfDay, const QString &litersText);
QString row(const MeasurementRecord &record, const QTime &timeOfDay, const QString &litersText,
            const std::array<bool, LogColumnCount> &fresh);

} // namespace LogFormat
