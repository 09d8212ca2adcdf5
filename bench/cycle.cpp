// SPDX-License-Identifier: GPL-3.0-or-later
// Times polling cycles with every channel on against the simulator, through
// the real window (offscreen). Prints "name: value" lines.
#include "benchutil.h"
#include "measure/polling.h"
#include "modsimprocess.h"
#include "syncwait.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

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
    WindowFixture f{QString(), WindowFixture::StartNow, WindowFixture::RealPort};
    f.monitor.timer(MonitorTimer::Read).stop(); // cycles are run by hand below
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm"})
        f.ctl<TwoStateButton>(name)->setValue(true);

    std::vector<double> wall, cpu;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = processCpuMs();
        cycle(f.monitor.poller());
        cpu.push_back(processCpuMs() - c0);
        wall.push_back(nsToMs(t.nsecsElapsed()));
        QCoreApplication::processEvents(); // let the window repaint between cycles
    }
    std::printf("cycles: 20\n");
    std::printf("cycle_messages: %lld\n", static_cast<long long>(f.dialogs.messages.size()));
    std::printf("cycle_wall_ms_median: %.3f\n", percentile(wall, 0.5));
    std::printf("cycle_cpu_ms_median: %.3f\n", percentile(cpu, 0.5));
    return f.dialogs.messages.isEmpty() ? 0 : 1;
}
