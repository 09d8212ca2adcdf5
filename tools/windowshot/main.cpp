// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real main window against the module simulator with every channel
// (and plotting) on for a while, shows the first cursor, then saves a
// picture of it:
//   windowshot OUT.png [SECONDS]
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "measure/clock.h"
#include "measure/measurementrecord.h"
#include "modsimprocess.h"
#include "ui/frmmain.h"
#include "ui/widgetdialogs.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;

    ModsimProcess sim(1);
    if (!sim.start())
        return 1;
    MeasurementRecord record;
    QtSerialComm comm;
    WidgetDialogs dialogs;
    SerialLink link(comm, dialogs);
    SystemClock clock;
    frmMain window(record, link, clock, QCoreApplication::applicationDirPath());
    dialogs.setParent(&window);
    window.show();
    window.load();
    window.cwbFlow->setValue(true);
    window.cwbPh->setValue(true);
    window.cwbTherm->setValue(true);
    window.cwPlot->setValue(true);

    QTimer::singleShot(seconds * 1000, &app, [&] {
        window.GraphMode->setValue(2);
        QTimer::singleShot(300, &app, [&] {
            window.grab().save(out);
            QCoreApplication::exit(0);
        });
    });
    return app.exec();
}
