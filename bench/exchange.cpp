// SPDX-License-Identifier: GPL-3.0-or-later
// Times ReadModule exchanges against the simulator: wall time and the
// process's processor time per exchange. Prints "name: value" lines.
#include "link/qtserialcomm.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

static double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    SerialLink link(comm, dialogs);
    if (!link.OpenPort())
        return 1;

    const int runs = 50;
    std::vector<double> wall, cpu;
    int valid = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        const ReadResult r = ReadModule(link, u'6');
        cpu.push_back(cpuMs() - c0);
        wall.push_back(t.nsecsElapsed() / 1e6);
        valid += r.outcome == ReadResult::ValueRead;
    }
    std::printf("exchanges: %d\n", runs);
    std::printf("exchanges_valid: %d\n", valid);
    std::printf("exchange_wall_ms_median: %.3f\n", median(wall));
    std::printf("exchange_wall_ms_max: %.3f\n", *std::max_element(wall.begin(), wall.end()));
    std::printf("exchange_cpu_ms_median: %.3f\n", median(cpu));
    return valid == runs ? 0 : 1;
}
