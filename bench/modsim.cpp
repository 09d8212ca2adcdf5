// SPDX-License-Identifier: GPL-3.0-or-later
// Times the simulator's replies as the program sees them: from the command
// written on the port to the reply's last byte read, over the real pty and
// the program's own port at 19200 baud. Prints "name: value" lines.
//
// The reader asks for real-time scheduling (below the simulator's), so on a
// loaded machine the figures show when the reply was on the line rather than
// when the reader got the processor back; the program's reply wait only
// misses a reply that is late on the line. --normal-priority reads as an
// ordinary process instead.
#include "benchutil.h"
#include "link/qtserialcomm.h"
#include "modsimprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

bool readAtRealTime()
{
    sched_param param{};
    param.sched_priority = 5;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool realTime =
        !(argc > 1 && std::strcmp(argv[1], "--normal-priority") == 0) && readAtRealTime();
    ModsimProcess sim(1);
    if (!sim.start() || sim.command(QStringLiteral("value 6 2600")) != QStringLiteral("ok")) {
        std::fprintf(stderr, "modsim did not start\n");
        return 1;
    }
    QtSerialComm comm;
    comm.setCommPort(1);
    if (!comm.open().ok()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(comm.deviceName()));
        return 1;
    }

    const QByteArray reply("*+02600.00\r");
    const int reads = 300;
    const qint64 giveUpNs = 500'000'000;
    const int replyWaitMs = 35;
    std::vector<double> ms;
    int missing = 0, overWait = 0;
    for (int i = 0; i < reads; ++i) {
        // A gap between reads, as between the program's polls.
        QThread::msleep(10);
        while (comm.inBufferCount() > 0)
            comm.input();
        QByteArray got;
        QElapsedTimer t;
        t.start();
        comm.output("$6RD\r");
        // Check often without spinning: a spinning reader would take the
        // processor the simulator needs on a loaded machine.
        while (!got.endsWith('\r') && t.nsecsElapsed() < giveUpNs) {
            if (comm.inBufferCount() > 0)
                got += comm.input();
            else
                QThread::usleep(100);
        }
        if (got != reply) {
            ++missing;
            continue;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        overWait += ms.back() > replyWaitMs;
    }
    if (ms.empty()) {
        std::fprintf(stderr, "no replies\n");
        return 1;
    }
    std::printf("modsim_reader_realtime: %d\n", int(realTime));
    std::printf("modsim_reads: %d\n", reads);
    std::printf("modsim_reads_without_reply: %d\n", missing);
    std::printf("modsim_reply_over_wait: %d\n", overWait);
    std::printf("modsim_reply_ms_median: %.3f\n", percentile(ms, 0.5));
    std::printf("modsim_reply_ms_p99: %.3f\n", percentile(ms, 0.99));
    std::printf("modsim_reply_ms_max: %.3f\n", *std::max_element(ms.begin(), ms.end()));
    return missing == 0 ? 0 : 1;
}
