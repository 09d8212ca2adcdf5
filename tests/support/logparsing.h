// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loggen.h"
#include "logging/logformat.h"
#include "measure/textforms.h"
#include "review/logcolumns.h"
#include "review/logparser.h"

#include <QDateTime>
#include <algorithm>
#include <memory>

// Log files made and read back in memory, for the parser's tests.

struct Parsed
{
    std::unique_ptr<LogColumns> columns = std::make_unique<LogColumns>();
    LogReadSummary summary;
};

inline const QDate Fallback(2026, 1, 1);

// Fed in small pieces, so lines cross the pieces' edges as they do in a file.
inline Parsed parse(const QByteArray &bytes, std::size_t piece = 4096,
                    const QLocale &locale = QLocale())
{
    Parsed p;
    LogParser parser(*p.columns, Fallback, locale);
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(piece))
        parser.feed(bytes.constData() + at,
                    std::size_t(std::min<qsizetype>(qsizetype(piece), bytes.size() - at)));
    parser.finish();
    p.columns->finish();
    p.summary = parser.summary();
    return p;
}

inline QByteArray header(const QDate &date)
{
    MeasurementRecord r;
    r.SerialNumber = QStringLiteral("S\"N\"1");
    return LogFormat::header(r, date, QStringLiteral("C:\\logs\\tank, \"A\".txt")).toLocal8Bit();
}

inline QByteArray row(const QString &time, double therm1 = 20.5)
{
    MeasurementRecord r = LogGen::record(0);
    r.Therm1 = therm1;
    const QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    Q_ASSERT(t.isValid());
    return LogFormat::row(r, t, numberToText(r.TotalLiters)).toLocal8Bit();
}

inline QStringList times(const LogColumns &c)
{
    QStringList out;
    for (std::size_t i = 0; i < c.rowCount(); ++i)
        out << QDateTime::fromSecsSinceEpoch(qint64(c.time(i))).toString(Qt::ISODate);
    return out;
}

inline QByteArray withLf(QByteArray crlf)
{
    return crlf.replace("\r\n", "\n");
}
