// SPDX-License-Identifier: GPL-3.0-or-later
// A station left alone: the real program over the simulator (real port, real
// timers), watching unattended with every channel and plotting on and a log
// row every second, while the adapter is unplugged and plugged back and the
// modules misbehave for a few seconds at a time, in an order drawn from a
// seed. What an operator coming back after a week would ask: how long the
// line took to come back, whether any reading went missing while nothing was
// wrong, whether a box waited for someone, whether memory crept up, and how
// late the window ran meanwhile. Prints "name: value" lines. The plan, the
// play, the count and the report are files of their own (unattended*.cpp).
//   bench_unattended [--seed N] [--seconds N] [--unplugs N] [--faults N] [--adapter]
#include "unattended.h"
#include "app/monitor.h"
#include "benchutil.h"
#include "controls.h"
#include "core/notices.h"
#include "link/linewatcher.h"
#include "link/portlist.h"
#include "link/qtserialcomm.h"
#include "logging/logger.h"
#include "measure/linestatistics.h"
#include "scripteddialogs.h"
#include "tempsettings.h"
#include "ui/logging/loggingcommands.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"
#include "unattendedplay.h"
#include "unattendedreport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

using namespace std::chrono_literals;
using namespace Unattended;

namespace {

constexpr int LogPositionOneSecond = 6;
// Before the first fault: the window painted, the log opened, the first rows
// and plot points in, so that the resident size taken then is the program's
// working size and not its start-up.
constexpr std::chrono::milliseconds WarmUp = 15s;

void usage()
{
    std::fprintf(stderr, "usage: bench_unattended [--seed N] [--seconds N] [--unplugs N] "
                         "[--faults N] [--adapter]\n");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    unsigned seed = 20270102;
    std::optional<int> seconds;
    int unplugs = 20;
    int faults = 200;
    bool adapter = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--adapter") {
            adapter = true;
            continue;
        }
        bool ok = i + 1 < args.size();
        const int value = ok ? args[i + 1].toInt(&ok) : 0;
        if (!ok || value < 0) {
            usage();
            return 2;
        }
        if (args[i] == u"--seed")
            seed = static_cast<unsigned>(value);
        else if (args[i] == u"--seconds")
            seconds = value;
        else if (args[i] == u"--unplugs")
            unplugs = value;
        else if (args[i] == u"--faults")
            faults = value;
        else {
            usage();
            return 2;
        }
        ++i;
    }

    const Plan p = plan(seed, unplugs, faults, seconds);

    TempSettings settings; // no stored mode or calibration of the operator's
    SimulatorThread sim;
    if (!sim.start())
        return 1;
    countMessages();
    QTemporaryDir dir;
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    // --adapter: the pty is listed as a USB adapter among the system's own
    // ports, so that the line is also looked for by its identity, at the cost
    // of asking the system for its ports as the program does.
    PortLister ports;
    if (adapter) {
        ports = [device = sim.linkPath()] {
            QList<SerialPortEntry> listed = availableSerialPorts();
            if (QFileInfo::exists(device))
                listed.append({device, QStringLiteral("USB-Serial Controller"), QString(),
                               std::nullopt, QStringLiteral("QEV0042"), 0x0403, 0x6001});
            return listed;
        };
    }
    Monitor monitor(MonitorSeams{&comm, &dialogs, nullptr, {}, ports, {}});
    monitor.setUnattendedForRun();
    monitor.start();
    if (!QTest::qWaitForWindowExposed(&monitor.window()))
        return 1;
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm", "cwPlot"})
        control<TwoStateButton>(monitor.window(), name)->setValue(true);
    const QString logFile = dir.filePath(QStringLiteral("unattended.log"));
    monitor.logger().chooseFile(logFile);
    if (!LoggingCommands(monitor.logger(), dialogs)
             .start(Logger::FileChoice::Overwrite, LogPositionOneSecond))
        return 1;
    int logTicks = 0;
    QObject::connect(monitor.logger().tmrLogger(), &QTimer::timeout, [&logTicks] { ++logTicks; });

    Run run(monitor, sim, p.events);
    int notices = 0;
    QObject::connect(&monitor.notices(), &Notices::raised,
                     [&notices](const Notice &) { ++notices; });
    int lossesTold = 0;
    QObject::connect(&monitor.lineWatcher(), &LineWatcher::lost,
                     [&lossesTold](const QString &) { ++lossesTold; });
    QObject::connect(&monitor.lineWatcher(), &LineWatcher::reopened,
                     [&run](const QString &) { run.replugSeen(monotonicNs()); });

    // A box the program put up of its own, past the scripted dialogs.
    QSet<QWidget *> modalSeen;
    QTimer modalWatch;
    modalWatch.setInterval(50ms);
    QObject::connect(&modalWatch, &QTimer::timeout, [&modalSeen] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->isModal() || qobject_cast<QMessageBox *>(w)))
                modalSeen.insert(w);
    });
    modalWatch.start();

    // The heartbeat, as bench_uistall keeps it: how late each beat fires
    // past its due time, and the UI thread's own processor time between two.
    constexpr long long BeatNs = 2'000'000;
    LatenessHistogram late;
    // The same while the line is unplugged: the watcher looking for the
    // device, the read-outs telling their age.
    LatenessHistogram lateUnplugged;
    double busyMaxMs = 0;
    long long worstBeatNs = 0;
    long long due = monotonicNs() + BeatNs;
    double cpu = threadCpuMs();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const long long now = monotonicNs();
        const double lateMs = std::max(0.0, nsToMs(now - due));
        if (lateMs > late.max())
            worstBeatNs = now;
        late.add(lateMs);
        if (run.unplugged())
            lateUnplugged.add(lateMs);
        due = now + BeatNs;
        const double cpuNow = threadCpuMs();
        busyMaxMs = std::max(busyMaxMs, cpuNow - cpu);
        cpu = cpuNow;
    });
    due = monotonicNs() + BeatNs;
    cpu = threadCpuMs();
    beat.start();

    QTimer::singleShot(WarmUp, [&run] { run.begin(); });
    app.exec();
    beat.stop();
    modalWatch.stop();
    const double rssEnd = vmRssMb();
    LoggingCommands(monitor.logger(), dialogs).stop();

    // The log's rows: a row's first item is a time of day, the header's
    // column titles are not.
    QFile log(logFile);
    int logRows = 0;
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.startsWith('"') || line.count(',') != 8)
                continue;
            const QString text = QString::fromLocal8Bit(line.mid(1, line.indexOf('"', 1) - 1));
            if (QTime::fromString(text, QStringLiteral("H:mm:ss")).isValid() ||
                QTime::fromString(text, QStringLiteral("h:mm:ss AP")).isValid())
                ++logRows;
        }
    }

    Seen seen;
    seen.seed = seed;
    seen.adapter = adapter;
    seen.planned = p.planned;
    seen.lossesTold = lossesTold;
    seen.lineReconnects = monitor.lineStatistics().reconnects();
    seen.boxes = static_cast<int>(dialogs.messages.size() + dialogs.questions.size() +
                                  dialogs.inputs.size() + dialogs.fileDialogs.size() +
                                  dialogs.saveDialogs.size()) +
                 static_cast<int>(modalSeen.size());
    seen.notices = notices;
    seen.rssEnd = rssEnd;
    seen.late = &late;
    seen.lateUnplugged = &lateUnplugged;
    seen.busyMaxMs = busyMaxMs;
    seen.worstBeatNs = worstBeatNs;
    seen.logTicks = logTicks;
    seen.logRows = logRows;
    if (!dialogs.messages.isEmpty())
        seen.boxesRecorded = dialogs.recorded();
    report(run, count(run.played()), seen);
    return run.simulatorLost() ? 1 : 0;
}
