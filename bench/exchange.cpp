// SPDX-License-Identifier: GPL-3.0-or-later
// Times ReadModule exchanges against the simulator: wall time and the
// process's processor time per exchange. Prints "name: value" lines.
#include "benchutil.h"
#include "boxnotices.h"
#include "link/qtserialcomm.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "syncwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ModsimProcess sim(1);
    if (!sim.start()) {
        std::fprintf(stderr, "modsim did not start\n");
        return 1;
    }
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    SerialLink link(comm, notices);
    if (!link.OpenPort().ok())
        return 1;

    const int runs = 50;
    std::vector<double> wall, cpu;
    int valid = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = processCpuMs();
        const ReadResult r = sync(ReadModule(link, u'6'));
        cpu.push_back(processCpuMs() - c0);
        wall.push_back(nsToMs(t.nsecsElapsed()));
        valid += r.outcome == ReadResult::ValueRead;
    }
    std::printf("exchanges: %d\n", runs);
    std::printf("exchanges_valid: %d\n", valid);
    std::printf("exchange_wall_ms_median: %.3f\n", percentile(wall, 0.5));
    std::printf("exchange_wall_ms_max: %.3f\n", *std::max_element(wall.begin(), wall.end()));
    std::printf("exchange_cpu_ms_median: %.3f\n", percentile(cpu, 0.5));
    return valid == runs ? 0 : 1;
}
