// SPDX-License-Identifier: GPL-3.0-or-later
// Times logger ticks: each one a row formatted, written, flushed and synced.
// The file goes in a temporary folder under FOLDER (default: the current
// folder, usually a real disk, where /tmp may be memory). Prints "name: value" lines.
#include "benchutil.h"
#include "boxnotices.h"
#include "core/clock.h"
#include "logging/logger.h"
#include "loggingrecorder.h"
#include "measure/measurementrecord.h"
#include "measure/monitormodel.h"
#include "scripteddialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(folder + QStringLiteral("/bench_logging-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(folder));
        return 1;
    }
    MeasurementRecord rec;
    rec.Therm1 = 21.37;
    rec.Therm2 = 19.5;
    rec.Therm3 = 22.125;
    rec.PhMillivolts = 2612.3;
    rec.PhValue = 7.0123;
    rec.FlowHz = 1234.5;
    rec.LitersPerMin = 2.47;
    MonitorModel model(rec);
    model.setReadout(Readout::Liters, QStringLiteral("123.45"));
    LoggingRecorder display;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    SystemClock clock;
    Logger logger(model, display, notices, clock);
    logger.chooseFile(dir.filePath(QStringLiteral("bench.log")));
    // Nobody to answer a box: logging that cannot start is a failed run.
    if (!logger.prepareStart(Logger::FileChoice::Overwrite, 7).ready)
        return 1;
    logger.startPrepared();
    logger.tmrLogger()->stop(); // ticks are run by hand below

    constexpr int Rows = 10000;
    std::vector<double> rowMs;
    rowMs.reserve(Rows);
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < Rows; ++i) {
        QElapsedTimer one;
        one.start();
        logger.tick();
        rowMs.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
        rec.Therm1 += 0.01;
    }
    const double seconds = static_cast<double>(burst.nsecsElapsed()) / 1e9;
    if (!dialogs.messages.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(dialogs.messages.first().text));
        return 1;
    }
    std::printf("log_row_ms_median: %.4f\n", percentile(rowMs, 0.5));
    std::printf("log_row_ms_max: %.4f\n", *std::max_element(rowMs.begin(), rowMs.end()));
    std::printf("log_rows_per_s: %.0f\n", Rows / seconds);
    return 0;
}
