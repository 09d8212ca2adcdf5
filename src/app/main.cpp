// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitor.h"
#include "app/termination.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Monitor monitor;
    QObject::connect(&monitor, &Monitor::exitRequested, &app, [] { QCoreApplication::exit(0); });
    quitOnTerminationSignals(&monitor);
    monitor.start();
    return app.exec();
}
