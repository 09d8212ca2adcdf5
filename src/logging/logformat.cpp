// SPDX-License-Identifier: GPL-3.0-or-later
#include "logformat.h"

#include "core/apptexts.h"

#include "measure/measurementrecord.h"
#include "measure/quantities.h"
#include "measure/textforms.h"

#include <QLocale>

namespace LogFormat {

namespace {
const QString ProgramName = QStringLiteral("Kolmira Science QEV Logging Program");

QString columnTitles()
{
    QStringList titles{QStringLiteral("Time")};
    for (std::size_t c = 0; c < LogColumnCount; ++c)
        titles << QString::fromLatin1(quantitySpec(static_cast<LogColumn>(c)).logTitle);
    return titles.join(QStringLiteral(", "));
}
} // namespace

QString header(const MeasurementRecord &record, const QDate &today, const QString &logFileName)
{
    return line() + line({textItem(ProgramName), dateItem(today)}) +
           line({textItem(QStringLiteral("Version: ") + AppTexts::Version)}) + line() +
           line({textItem(QStringLiteral("Offset: ") + numberToText(record.PhOffset))}) +
           line({textItem(QStringLiteral("Slope: ") + numberToText(record.PhSlope))}) +
           line({textItem(QStringLiteral("Serial Number: ") + record.SerialNumber)}) +
           line({textItem(QStringLiteral("Calibration Date: ") + dateToText(record.CalDate))}) +
           line({textItem(QStringLiteral("Log File: ") + logFileName)}) + line() +
           line({textItem(columnTitles())}) + line();
}

QString row(const MeasurementRecord &record, const QTime &timeOfDay, const QString &litersText)
{
    std::array<bool, LogColumnCount> fresh;
    fresh.fill(true);
    return row(record, timeOfDay, litersText, fresh);
}

QString row(const MeasurementRecord &record, const QTime &timeOfDay, const QString &litersText,
            const std::array<bool, LogColumnCount> &fresh)
{
    // A value with a time and no date is the locale's long time form.
    QStringList items{textItem(dateToText(DateValue{QDate(), timeOfDay}))};
    for (std::size_t c = 0; c < LogColumnCount; ++c) {
        const QuantitySpec &q = quantitySpec(static_cast<LogColumn>(c));
        if (q.loggedAsReadout)
            items << textItem(fresh[c] ? litersText : QString());
        else
            items << (fresh[c] ? numberItem(record.*q.field) : QString());
    }
    return line(items);
}

} // namespace LogFormat
