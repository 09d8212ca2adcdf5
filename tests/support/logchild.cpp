// SPDX-License-Identifier: GPL-3.0-or-later
// Logs to the file named on the command line every 500 ms and prints "row"
// after each completed tick, until it is killed.
#include "boxnotices.h"
#include "fakeclock.h"
#include "logging/logger.h"
#include "loggingrecorder.h"
#include "measure/measurementrecord.h"
#include "measure/monitormodel.h"
#include "scripteddialogs.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: logchild FILE\n");
        return 2;
    }
    MeasurementRecord rec;
    rec.Therm1 = 21.5;
    rec.PhValue = 7.0123;
    MonitorModel model(rec);
    model.setReadout(Readout::Liters, QStringLiteral("say \"12\", then 13"));
    LoggingRecorder display;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    dialogs.onMessage = [](const QString &text) {
        std::printf("message %s\n", qPrintable(text));
        std::fflush(stdout);
    };
    SystemClock clock;
    Logger logger(model, display, notices, clock);
    logger.chooseFile(QString::fromLocal8Bit(argv[1]));
    // Said once the row is on the disk.
    QObject::connect(&logger, &Logger::rowWritten, [&] {
        rec.Therm1 += 0.25;
        std::printf("row\n");
        std::fflush(stdout);
    });
    // Nobody to answer a box: logging that cannot start is a failed run.
    if (!logger.prepareStart(Logger::FileChoice::Overwrite, 7).ready)
        return 1;
    logger.startPrepared();
    return QCoreApplication::exec();
}
