// SPDX-License-Identifier: GPL-3.0-or-later
// Times polling cycles with every channel on against the simulator, through
// the real window (offscreen). Prints "name: value" lines.
#include "benchutil.h"
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "measure/clock.h"
#include "measure/measurementrecord.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "ui/frmmain.h"
#include "ui/widgets/twostatebutton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ModsimProcess sim(1);
    if (!sim.start())
        return 1;
    MeasurementRecord rec;
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    SystemClock clock;
    frmMain win(rec, link, clock, QCoreApplication::applicationDirPath());
    win.show();
    win.load();
    win.tmrRd->stop(); // cycles are run by hand below
    win.cwbFlow->setValue(true);
    win.cwbPh->setValue(true);
    win.cwbTherm->setValue(true);

    std::vector<double> wall, cpu;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = processCpuMs();
        win.poller().PollCycle();
        cpu.push_back(processCpuMs() - c0);
        wall.push_back(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents(); // let the window repaint between cycles
    }
    std::printf("cycles: 20\n");
    std::printf("cycle_messages: %lld\n", static_cast<long long>(dialogs.messages.size()));
    std::printf("cycle_wall_ms_median: %.3f\n", percentile(wall, 0.5));
    std::printf("cycle_cpu_ms_median: %.3f\n", percentile(cpu, 0.5));
    return dialogs.messages.isEmpty() ? 0 : 1;
}
