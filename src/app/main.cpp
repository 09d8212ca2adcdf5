// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"
#include "demosimulator.h"
#include "fleetrun.h"
#include "link/serialcomm.h"
#include "monitor.h"
#include "notifytest.h"
#include "reviewoptions.h"
#include "termination.h"
#include "ui/common/programicon.h"
#include "ui/common/widgetdialogs.h"
#include "ui/main/frmmain.h"
#include "ui/review/logreviews.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <memory>

namespace {

// "qev --review FILE...": the review windows alone, until the last one closes.
int reviewAlone(QApplication &app, const QStringList &files)
{
    QGuiApplication::setWindowIcon(programIcon());
    // A box about one file must not end the program while another file is
    // still being read; the review windows decide when it ends.
    app.setQuitOnLastWindowClosed(false);
    WidgetDialogs dialogs;
    ReviewAlone reviews(dialogs);
    QObject::connect(&reviews, &ReviewAlone::lastClosed, &app, [] { QCoreApplication::exit(0); });
    quitOnTerminationSignals(&reviews);
    reviews.open(files);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application object: --help and a wrong option need no
    // display, and the environment is changed while no thread reads it.
    const CommandLine line = commandLineOrExit(argc, argv);
    if (line.notifyTest)
        return runNotifyTest(argc, argv, line.notify);
    if (line.reviewAlone()) {
        QApplication app(argc, argv);
        return reviewAlone(app, line.reviewFiles);
    }
    if (line.fleet) {
        QApplication app(argc, argv);
        return runFleet(app, *line.fleet);
    }
    std::unique_ptr<DemoSimulator> demo;
    if (line.demo) {
        demo = std::make_unique<DemoSimulator>();
        qputenv("QEV_COMM1", QFile::encodeName(demo->linkPath()));
    } else if (!line.portDevice.isEmpty()) {
        qputenv("QEV_COMM1", QFile::encodeName(line.portDevice));
    }

    QApplication app(argc, argv);
    // Before the simulator is up and the station built: a stop asked for
    // meanwhile waits in the signal pipe and ends the program as any other,
    // once its event loop runs, rather than killing it half made.
    quitOnTerminationSignals(&app);
    if (demo && !demo->start()) {
        std::fprintf(stderr, "qev: %s\n", demo->errorText().toLocal8Bit().constData());
        return 1;
    }
    int status = 0;
    {
        Monitor monitor;
        if (line.portNumber > 0)
            monitor.comm().setCommPort(line.portNumber);
        if (line.unattended)
            monitor.setUnattendedForRun();
        if (line.alarms)
            monitor.setAlarmDefinitionsForRun(*line.alarms);
        if (line.acceptCommands)
            monitor.acceptCommandsForRun();
        if (line.notify)
            monitor.notifications().setConfigForRun(*line.notify);
        QObject::connect(&monitor, &Monitor::exitRequested, &app,
                         [] { QCoreApplication::exit(0); });
        monitor.start();
        if (demo)
            switchDemoOn(monitor);
        monitor.startPublishing(line.publish);
        openLogReviews(line.reviewFiles, monitor.reviews());
        status = app.exec();
    }
    // The port is closed by now; the simulator goes while Qt is still up.
    demo.reset();
    return status;
}
