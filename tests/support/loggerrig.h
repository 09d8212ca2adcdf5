// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxnotices.h"
#include "csvline.h"
#include "fakeclock.h"
#include "logging/logger.h"
#include "loggingrecorder.h"
#include "measure/measurementrecord.h"
#include "measure/monitormodel.h"
#include "scripteddialogs.h"
#include "ui/logging/loggingcommands.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

// A logger with everything it works on recorded or scripted.
struct LoggerRig
{
    MeasurementRecord rec;
    MonitorModel model{rec};
    LoggingRecorder display;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    FakeClock clock;
    Logger logger{model, display, notices, clock};
    LoggingCommands commands{logger, dialogs};
};

// The rig as the logger's own tests start it: the start-up calibration and a
// set afternoon. Its files go in a folder of the test's, which outlives it.
struct LoggerFileRig : LoggerRig
{
    LoggerFileRig()
    {
        rec.PhOffset = 2.5777;
        rec.PhSlope = 4.5427;
        clock.current = QDateTime(QDate(2026, 12, 15), QTime(14, 5, 9));
    }
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows after the 12-line header; every line must end with CR LF.
inline QList<QStringList> rowsOf(const QString &path)
{
    const QString text = QString::fromUtf8(readAll(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QStringList> rows;
    for (qsizetype i = 12; i < lines.size(); ++i)
        rows << parseCsvLine(lines[i]).value_or(QStringList{QStringLiteral("<unparsable>")});
    return rows;
}

// Runs the event loop for a while, as an open modal box does.
inline void nestedLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The same until done() holds (checked every 50 ms), at most 15 s, so a
// loaded machine only makes it take longer.
inline void nestedLoopUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(50);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
}
