// SPDX-License-Identifier: GPL-3.0-or-later
// How late the event loop runs while the program works: the real program over
// the simulator (real port, real timers), every channel on, plotting on and
// logging every 0.5 s to a file, with a precise 2 ms heartbeat whose lateness
// is what an operator dragging a knob would feel. The heartbeat starts once
// the window is on the screen: its first painting (fonts loaded, glyphs
// drawn, the backing store touched) comes before there is anything to drag,
// and is told as first_frame_cpu_ms. Prints "name: value" lines.
//   bench_uistall [SECONDS] [--slow-sync MS]
#include "app/monitor.h"
#include "benchutil.h"
#include "controls.h"
#include "link/qtserialcomm.h"
#include "logging/logger.h"
#include "logging/logwriter.h"
#include "ui/logging/loggingcommands.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

// The real port, with the moment each command went out.
class TimedComm : public QtSerialComm
{
public:
    bool output(const QByteArray &bytes) override
    {
        sentAtNs.push_back(monotonicNs());
        return QtSerialComm::output(bytes);
    }
    std::vector<long long> sentAtNs;
};

constexpr int LogPositionHalfSecond = 7;

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int seconds = 60;
    int slowSyncMs = 0;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--slow-sync" && i + 1 < args.size())
            slowSyncMs = args[++i].toInt();
        else
            seconds = args[i].toInt();
    }

    ModsimProcess sim(1);
    if (!sim.start())
        return 1;
    QTemporaryDir dir;
    TimedComm comm;
    ScriptedDialogs dialogs;
    Monitor monitor(MonitorSeams{&comm, &dialogs, nullptr, {}, {}, {}});
    if (slowSyncMs > 0) {
        monitor.logger().setSync([slowSyncMs](int handle, QString *reason) {
            QThread::msleep(static_cast<unsigned long>(slowSyncMs));
            return LogWriter::syncToDisk(handle, reason);
        });
    }
    monitor.start();
    const double beforeFrame = threadCpuMs();
    if (!QTest::qWaitForWindowExposed(&monitor.window()))
        return 1;
    const double firstFrameMs = threadCpuMs() - beforeFrame;
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm", "cwPlot"})
        control<TwoStateButton>(monitor.window(), name)->setValue(true);
    const QString logFile = dir.filePath(QStringLiteral("stall.log"));
    monitor.logger().chooseFile(logFile);
    if (!LoggingCommands(monitor.logger(), dialogs)
             .start(Logger::FileChoice::Overwrite, LogPositionHalfSecond))
        return 1;
    int ticks = 0;
    QObject::connect(monitor.logger().tmrLogger(), &QTimer::timeout, [&ticks] { ++ticks; });

    // The heartbeat: how late each beat fires past its due time.
    constexpr long long BeatNs = 2'000'000;
    std::vector<double> lateMs;
    // The UI thread's own processor time between two beats: the lateness an
    // idle machine would show, whatever else this one runs.
    std::vector<double> busyMs;
    long long due = monotonicNs() + BeatNs;
    double cpu = threadCpuMs();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const long long now = monotonicNs();
        lateMs.push_back(std::max(0.0, nsToMs(now - due)));
        due = now + BeatNs;
        const double cpuNow = threadCpuMs();
        busyMs.push_back(cpuNow - cpu);
        cpu = cpuNow;
    });
    due = monotonicNs() + BeatNs;
    cpu = threadCpuMs();
    beat.start();
    int cycles = 0;
    QObject::connect(&monitor.timer(MonitorTimer::Read), &QTimer::timeout, [&cycles] { ++cycles; });

    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    beat.stop();
    LoggingCommands(monitor.logger(), dialogs).stop();

    // Gaps between the exchanges of a cycle: commands less than half a
    // second apart belong to the same cycle.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < comm.sentAtNs.size(); ++i) {
        const double ms = nsToMs(comm.sentAtNs[i] - comm.sentAtNs[i - 1]);
        if (ms < 500)
            gaps.push_back(ms);
    }
    // Every tick's row, in order.
    QFile log(logFile);
    int rows = 0;
    bool inOrder = true;
    if (log.open(QIODevice::ReadOnly)) {
        QTime previous;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.startsWith('"') || line.count(',') != 8)
                continue;
            const QString text = QString::fromLocal8Bit(line.mid(1, line.indexOf('"', 1) - 1));
            QTime t = QTime::fromString(text, QStringLiteral("H:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(text, QStringLiteral("h:mm:ss AP"));
            if (!t.isValid())
                continue; // the header's column titles
            if (previous.isValid() && t < previous)
                inOrder = false;
            previous = t;
            ++rows;
        }
    }

    std::printf("seconds: %d\n", seconds);
    std::printf("slow_sync_ms: %d\n", slowSyncMs);
    std::printf("cycles: %d\n", cycles);
    std::printf("beats: %zu\n", lateMs.size());
    std::printf("ui_stall_ms_p99: %.2f\n", percentile(lateMs, 0.99));
    std::printf("ui_stall_ms_p999: %.2f\n", percentile(lateMs, 0.999));
    std::printf("ui_stall_ms_max: %.2f\n", percentile(lateMs, 1.0));
    std::printf("ui_busy_ms_max: %.2f\n", percentile(busyMs, 1.0));
    std::printf("first_frame_cpu_ms: %.2f\n", firstFrameMs);
    std::printf("line_gap_ms_median: %.2f\n", gaps.empty() ? 0.0 : percentile(gaps, 0.5));
    std::printf("log_ticks: %d\n", ticks);
    std::printf("log_rows: %d\n", rows);
    std::printf("log_rows_in_order: %s\n", inOrder ? "yes" : "no");
    std::printf("messages: %lld\n", static_cast<long long>(dialogs.messages.size()));
    return rows == ticks && inOrder ? 0 : 1;
}
