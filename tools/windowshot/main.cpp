// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real main window against the module simulator with every channel
// (and plotting) on for a while, shows the first cursor, then saves a
// picture of it:
//   windowshot OUT.png [SECONDS]
#include "app/monitor.h"
#include "controls.h"
#include "modsimprocess.h"
#include "ui/frmmain.h"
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
    Monitor monitor;
    monitor.start();
    frmMain &window = monitor.window();
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm", "cwPlot"})
        control<TwoStateButton>(window, name)->setValue(true);

    QTimer::singleShot(seconds * 1000, &app, [&] {
        control<Slide>(window, "GraphMode")->setValue(2);
        QTimer::singleShot(300, &app, [&] {
            window.grab().save(out);
            QCoreApplication::exit(0);
        });
    });
    return app.exec();
}
