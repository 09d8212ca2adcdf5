// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "measure/clock.h"
#include "measure/measurementrecord.h"
#include "ui/frmmain.h"
#include "ui/widgetdialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    MeasurementRecord record;
    QtSerialComm comm;
    WidgetDialogs dialogs;
    SerialLink link(comm, dialogs);
    SystemClock clock;
    frmMain window(record, link, clock, QCoreApplication::applicationDirPath());
    dialogs.setParent(&window);
    QObject::connect(&window, &frmMain::exitRequested, &app, [] { QCoreApplication::exit(0); });
    window.show();
    window.load();
    return app.exec();
}
