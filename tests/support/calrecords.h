// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Calibration records as a history holds them, and history files of the
// test's own, for the tests of the history and of what reads it.
#include "calibration/calibrationhistory.h"
#include "calibration/electrodelimits.h"
#include "measure/conversions.h"
#include "testfiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

inline CalibrationRecord sampleRecord(int n)
{
    CalibrationRecord r;
    r.time = QDateTime(QDate(2026, 12, 1 + n), QTime(9, 30), Qt::UTC);
    r.station = QStringLiteral("tank4");
    r.user = QStringLiteral("op%1").arg(n);
    r.electrode = QStringLiteral("SN-%1").arg(n % 2 ? 7 : 8);
    r.oldOffset = 2.5777;
    r.oldSlope = 4.5427;
    r.newOffset = 2.6 + n / 1000.0;
    r.newSlope = 4.4;
    r.calDate = QStringLiteral("2026-12-%1").arg(1 + n, 2, 10, QChar(u'0'));
    r.fromBuffers = true;
    r.points = {{QStringLiteral("7.00"), 7.0, 7.0, 2600, 25, QStringLiteral("thermistor 1"), 0.3},
                {QStringLiteral("4.01"), 4.01, 4.008, 1821.2, 25,
                 QStringLiteral("temperature field"), 0.25}};
    r.fitSlopePercent = 96.858;
    r.fitOffsetMv = 22.3;
    r.slopePercent = 96.858;
    r.offsetMv = 22.3 + n;
    r.electrodeOffsetMv = r.offsetMv / StartupPhSlope;
    r.verdict = Verdict::Pass;
    r.asFound = AsFoundCheck{QStringLiteral("7.00"), 7.0, 2600, 25, 7.083, 0.083};
    r.note = n == 2 ? QStringLiteral("Electrode cleaned, \"KCl\" refilled") : QString();
    r.intervalHours = 168;
    return r;
}

// A history of five records in a file of the test's; keys, when given, the
// key each record is written with (empty: none).
inline QByteArray writeHistory(const QString &fileName, int records = 5,
                               const QList<QByteArray> &keys = {})
{
    CalibrationHistory history(fileName);
    for (int i = 0; i < records; ++i) {
        CalibrationRecord r = sampleRecord(i);
        if (history.append(r, keys.value(i)))
            return {};
    }
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the last line end
    return lines;
}

inline QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + '\n';
    return out;
}
