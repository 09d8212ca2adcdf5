// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Log files as the logger writes them, made through the logger's own format
// functions, with values that wander like the instrument's. Tests, the
// picture tool and the benchmark use it.

#include "logging/logformat.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <cmath>

namespace LogGen {

inline double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// The record at a moment t seconds into the log: slow daily swings and
// quicker wobbles, to the decimals the read-outs carry.
inline MeasurementRecord record(double t)
{
    MeasurementRecord r;
    const double day = 2 * M_PI * t / 86400;
    r.Therm1 = rounded(20 + 4 * std::sin(day) + 0.3 * std::sin(t / 97), 2);
    r.Therm2 = rounded(18 + 3 * std::sin(day + 1) + 0.2 * std::sin(t / 61), 2);
    r.Therm3 = rounded(22 + 2 * std::cos(day) + 0.2 * std::sin(t / 41), 2);
    r.PhValue = rounded(7 + 0.6 * std::sin(day + 0.8) + 0.03 * std::sin(t / 13), 4);
    r.PhMillivolts = rounded((7 - r.PhValue) * 59.16, 1);
    r.FlowHz = rounded(std::max(0.0, 900 + 800 * std::sin(day * 2) + 40 * std::sin(t / 7)), 2);
    r.LitersPerMin = rounded(r.FlowHz / 7.5, 2);
    r.TotalLiters = rounded(t / 60 * 120, 2);
    return r;
}

// Writes a log of rows at intervalMs from start (local time), in as many
// runs as asked, each after a header dated with its first row's day; the
// file is replaced. Returns the rows written.
inline qint64 writeLog(const QString &fileName, const QDateTime &start, int intervalMs, qint64 rows,
                       int runs = 1)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    MeasurementRecord calibration;
    calibration.PhOffset = 0.0123;
    calibration.PhSlope = 1;
    calibration.SerialNumber = QStringLiteral("QEV-0042");
    QDate date = start.date();
    qint64 ms = start.time().msecsSinceStartOfDay();
    const qint64 perRun = (rows + runs - 1) / std::max(runs, 1);
    QByteArray out;
    for (qint64 i = 0; i < rows; ++i) {
        if (i % perRun == 0)
            out += LogFormat::header(calibration, date, fileName).toLocal8Bit();
        const MeasurementRecord r = record(double(i) * intervalMs / 1000);
        out +=
            LogFormat::row(r, QTime::fromMSecsSinceStartOfDay(int(ms)), numberToText(r.TotalLiters))
                .toLocal8Bit();
        ms += intervalMs;
        if (ms >= 86400000) {
            ms -= 86400000;
            date = date.addDays(1);
        }
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
    return rows;
}

} // namespace LogGen
