// SPDX-License-Identifier: GPL-3.0-or-later
// How late the event loop runs while the program works: the real program over
// the simulator (real port, real timers), every channel on, plotting on and
// logging every 0.5 s to a file, with a precise 2 ms heartbeat whose lateness
// is what an operator dragging a knob would feel. The heartbeat starts once
// the window is on the screen: its first painting (fonts loaded, glyphs
// drawn, the backing store touched) comes before there is anything to drag,
// and is told as first_frame_cpu_ms. With --line-window the Line window is
// open all the while (Station > Line...), and every two seconds one of its
// refreshes is timed (line_refresh_ms_max), then a painting of the whole
// window (line_window_paint_ms_max). The
// log's rows are counted by their seconds: a second with more rows than the
// interval gives was written twice, a second inside the run with fewer was
// skipped. Prints "name: value" lines.
// With --line-noise the pH module babbles all the while: a line as busy as
// it gets, each exchange a change of the statistics.
//   bench_uistall [SECONDS] [--slow-sync MS] [--line-window] [--line-noise]
//                 [--log-position N]
#include "app/monitor.h"
#include "benchutil.h"
#include "controls.h"
#include "link/qtserialcomm.h"
#include "logging/logger.h"
#include "logging/logwriter.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "tempsettings.h"
#include "ui/line/linewindow.h"
#include "ui/logging/loggingcommands.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <map>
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
    bool lineWindow = false;
    bool lineNoise = false;
    int logPosition = LogPositionHalfSecond;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--slow-sync" && i + 1 < args.size())
            slowSyncMs = args[++i].toInt();
        else if (args[i] == u"--line-window")
            lineWindow = true;
        else if (args[i] == u"--line-noise")
            lineNoise = true;
        else if (args[i] == u"--log-position" && i + 1 < args.size())
            logPosition = args[++i].toInt();
        else
            seconds = args[i].toInt();
    }

    ModsimProcess sim(1);
    if (!sim.start())
        return 1;
    QTemporaryDir dir;
    // Settings, the trend file and the journals of its own, never the
    // operator's.
    TempSettings settings;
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
             .start(Logger::FileChoice::Overwrite, logPosition))
        return 1;
    const int logIntervalMs = monitor.logger().tmrLogger()->interval();
    std::vector<double> refreshMs;
    std::vector<double> paintMs;
    QTimer refreshProbe;
    if (lineWindow) {
        control<QAction>(monitor.window(), "mnuLine")->trigger();
        LineWindow *line = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *l = qobject_cast<LineWindow *>(w))
                line = l;
        }
        if (!line || !QTest::qWaitForWindowExposed(line))
            return 1;
        QObject::connect(&refreshProbe, &QTimer::timeout, line, [line, &refreshMs, &paintMs] {
            const double before = threadCpuMs();
            line->redraw();
            const double refreshed = threadCpuMs();
            line->repaint();
            refreshMs.push_back(refreshed - before);
            paintMs.push_back(threadCpuMs() - refreshed);
        });
        refreshProbe.start(2000);
    }
    if (lineNoise && sim.command(QStringLiteral("fault 6 babble")) != u"ok")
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

    const int readIntervalMs = monitor.timer(MonitorTimer::Read).interval();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    beat.stop();
    refreshProbe.stop();
    LoggingCommands(monitor.logger(), dialogs).stop();

    // Gaps between the exchanges of a cycle: commands less than half a
    // second apart belong to the same cycle.
    // A command half a second or more after the one before starts a cycle.
    std::vector<double> gaps;
    int cyclesRun = comm.sentAtNs.empty() ? 0 : 1;
    for (std::size_t i = 1; i < comm.sentAtNs.size(); ++i) {
        const double ms = nsToMs(comm.sentAtNs[i] - comm.sentAtNs[i - 1]);
        if (ms < 500)
            gaps.push_back(ms);
        else
            ++cyclesRun;
    }
    // Every tick's row, in order.
    QFile log(logFile);
    int rows = 0;
    bool inOrder = true;
    std::map<int, int> rowsInSecond;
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
            ++rowsInSecond[t.msecsSinceStartOfDay() / 1000];
        }
    }

    // Seconds written more often than the interval gives, and seconds inside
    // the run (its first and last left out) written less often.
    const int perSecond = std::max(1, 1000 / std::max(1, logIntervalMs));
    int secondsTwice = 0;
    int secondsSkipped = 0;
    if (!rowsInSecond.empty() && logIntervalMs <= 1000) {
        const int first = rowsInSecond.begin()->first;
        const int last = rowsInSecond.rbegin()->first;
        for (int second = first; second <= last; ++second) {
            const auto it = rowsInSecond.find(second);
            const int n = it == rowsInSecond.end() ? 0 : it->second;
            if (n > perSecond)
                ++secondsTwice;
            else if (n < perSecond && second != first && second != last)
                ++secondsSkipped;
        }
    }
    const int cyclesDue = readIntervalMs > 0 ? seconds * 1000 / readIntervalMs : 0;

    std::printf("seconds: %d\n", seconds);
    std::printf("line_window: %s\n", lineWindow ? "open" : "closed");
    std::printf("line_noise: %s\n", lineNoise ? "babble on 6" : "none");
    std::printf("log_interval_ms: %d\n", logIntervalMs);
    std::printf("slow_sync_ms: %d\n", slowSyncMs);
    std::printf("cycles: %d\n", cycles);
    std::printf("cycles_run: %d\n", cyclesRun);
    std::printf("cycles_lost: %d\n", std::max(0, cyclesDue - 1 - cyclesRun));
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
    std::printf("log_seconds_written_twice: %d\n", secondsTwice);
    std::printf("log_seconds_skipped: %d\n", secondsSkipped);
    if (lineWindow) {
        std::printf("line_refresh_ms_max: %.2f\n",
                    refreshMs.empty() ? 0.0 : percentile(refreshMs, 1.0));
        // The whole window painted at once, which a refresh alone never asks.
        std::printf("line_window_paint_ms_max: %.2f\n",
                    paintMs.empty() ? 0.0 : percentile(paintMs, 1.0));
    }
    std::printf("messages: %lld\n", static_cast<long long>(dialogs.messages.size()));
    return rows == ticks && inOrder && secondsTwice == 0 ? 0 : 1;
}
