// SPDX-License-Identifier: GPL-3.0-or-later
// A station left alone: the real program over the simulator (real port, real
// timers), watching unattended with every channel and plotting on and a log
// row every second, while the adapter is unplugged and plugged back and the
// modules misbehave for a few seconds at a time, in an order drawn from a
// seed. What an operator coming back after a week would ask: how long the
// line took to come back, whether any reading went missing while nothing was
// wrong, whether a box waited for someone, whether memory crept up, and how
// late the window ran meanwhile. Prints "name: value" lines.
//   bench_unattended [--seed N] [--seconds N] [--unplugs N] [--faults N] [--adapter]
#include "app/monitor.h"
#include "benchutil.h"
#include "controls.h"
#include "link/linewatcher.h"
#include "core/notices.h"
#include "link/portlist.h"
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "logging/logger.h"
#include "ui/logging/loggingcommands.h"
#include "core/clock.h"
#include "measure/linestatistics.h"
#include "measure/polling.h"
#include "measure/readings.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "tempsettings.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int LogPositionOneSecond = 6;
// Before the first fault: the window painted, the log opened, the first rows
// and plot points in, so that the resident size taken then is the program's
// working size and not its start-up.
constexpr std::chrono::milliseconds WarmUp = 15s;
// After the last fault: clean cycles, so the last recovery is seen.
constexpr std::chrono::milliseconds Tail = 5s;
// A line not back within this after the replug is counted as missed, and the
// run goes on.
constexpr std::chrono::milliseconds ReconnectGiveUp = 60s;
// Clean time between two faults, at the least: the cycle after a fault is
// still the fault's, the one after that must deliver everything.
constexpr std::chrono::milliseconds GapMin = 2s;
// What a reconnect is reckoned to take when the run's length is planned.
constexpr std::chrono::milliseconds ReconnectGuess = 1500ms;

constexpr std::array<char, 5> Addresses{'1', '2', '3', '5', '6'};
constexpr unsigned AllModules = (1u << Addresses.size()) - 1;
constexpr std::array<const char *, 6> FaultKinds{"silent",   "question", "short",
                                                 "nonumber", "late",     "stray"};

// The module (as a bit over Addresses) that gave a quantity.
unsigned moduleBit(Quantity q)
{
    switch (q) {
    case Quantity::Therm1:
        return 1u << 0;
    case Quantity::Therm2:
        return 1u << 1;
    case Quantity::Therm3:
        return 1u << 2;
    case Quantity::FlowHz:
    case Quantity::FlowLpm:
    case Quantity::TotalLiters:
        return 1u << 3;
    case Quantity::Ph:
    case Quantity::PhMillivolts:
    case Quantity::PhTemp:
        return 1u << 4;
    }
    return 0;
}

QString addressesOf(unsigned modules)
{
    QString out;
    for (std::size_t i = 0; i < Addresses.size(); ++i)
        if (modules & (1u << i))
            out += QLatin1Char(Addresses[i]);
    return out;
}

// VmRSS of this process, in MB; 0 where /proc is not there.
double vmRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double median(std::vector<double> v)
{
    return v.empty() ? 0.0 : percentile(std::move(v), 0.5);
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// The beats' lateness, counted in 10 us steps in a table taken whole at the
// start: a run of half an hour has close to a million beats, and keeping each
// would grow the resident size by more than the program's own growth that
// this benchmark looks for.
class LatenessHistogram
{
public:
    static constexpr double StepMs = 0.01;
    static constexpr std::size_t Steps = 100'000; // up to 1 s, the rest in the last

    void add(double ms)
    {
        const auto step = static_cast<std::size_t>(std::max(0.0, ms) / StepMs);
        ++m_counts[std::min(step, Steps - 1)];
        ++m_total;
        m_max = std::max(m_max, ms);
    }
    long long total() const { return m_total; }
    double max() const { return m_max; }
    // The upper edge of the step below which the fraction p of the beats lie.
    double percentile(double p) const
    {
        const auto wanted = static_cast<long long>(p * static_cast<double>(m_total));
        long long seen = 0;
        for (std::size_t i = 0; i < Steps; ++i) {
            seen += m_counts[i];
            if (seen > wanted)
                return std::min(m_max, static_cast<double>(i + 1) * StepMs);
        }
        return m_max;
    }

private:
    std::vector<long long> m_counts = std::vector<long long>(Steps, 0);
    long long m_total = 0;
    double m_max = 0;
};

std::atomic<int> qtMessages{0};
QtMessageHandler previousHandler = nullptr;

// Whatever the program says on its own: a station left for a week must not
// fill a journal.
void countMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    ++qtMessages;
    if (previousHandler)
        previousHandler(type, context, text);
}

// The simulator, driven from a thread of its own: a command waits for its
// answer, and that wait must not show as lateness of the program's event
// loop. The simulator is started and ended on that thread too, which owns
// its process.
class SimulatorThread
{
public:
    using Answered = std::function<void(const QString &answer, long long answeredNs)>;

    SimulatorThread() { m_context.moveToThread(&m_thread); }
    ~SimulatorThread()
    {
        if (m_thread.isRunning()) {
            QMetaObject::invokeMethod(
                &m_context, [this] { m_sim.reset(); }, Qt::BlockingQueuedConnection);
            m_thread.quit();
            m_thread.wait();
        }
    }

    bool start()
    {
        m_thread.start();
        bool started = false;
        QMetaObject::invokeMethod(
            &m_context,
            [this, &started] {
                m_sim = std::make_unique<ModsimProcess>(1);
                started = m_sim->start();
            },
            Qt::BlockingQueuedConnection);
        return started;
    }

    QString linkPath() const { return m_sim ? m_sim->linkPath() : QString(); }

    // Sends the command; `answered` runs on the UI thread with the answer and
    // the moment it came.
    void send(const QString &line, Answered answered)
    {
        QMetaObject::invokeMethod(&m_context, [this, line, answered = std::move(answered)] {
            const QString answer = m_sim->command(line);
            const long long at = monotonicNs();
            QMetaObject::invokeMethod(
                qApp, [answered, answer, at] { answered(answer, at); }, Qt::QueuedConnection);
        });
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<ModsimProcess> m_sim;
};

struct Event
{
    bool unplug = false;
    std::size_t module = 0; // index into Addresses
    const char *fault = nullptr;
    std::chrono::milliseconds length{};
    std::chrono::milliseconds gapAfter{};
};

// When the modules named could not be expected to deliver: from the command
// that broke them until they were well again (for an unplug: until the first
// reading after the replug); a fault's window also takes the cycle after it.
struct Window
{
    long long fromNs = 0;
    long long toNs = std::numeric_limits<long long>::max();
    unsigned modules = AllModules;
    bool unplug = false;
    QString what;
};

// One tick of the read timer: whether it started a cycle, when that cycle's
// last exchange ended, and which modules it delivered.
struct Tick
{
    long long atNs = 0;
    long long endNs = 0;
    bool started = false;
    unsigned delivered = 0;
};

class Listener : public ReadingListener
{
public:
    std::function<void(Quantity)> onReading;
    void readingAccepted(Quantity quantity, double) override { onReading(quantity); }
    void cycleFinished(const CycleReadings &) override {}
};

// The run: the schedule of unplugs and faults, played in order over the
// simulator, and everything seen of the program meanwhile.
class Run
{
public:
    Run(Monitor &monitor, SimulatorThread &sim, std::vector<Event> events)
        : m_monitor(monitor), m_sim(sim), m_events(std::move(events))
    {
        m_listener.onReading = [this](Quantity q) { readingAccepted(q); };
        monitor.poller().setListener(&m_listener, &m_clock);
        // After the program's own handler: the cycle has begun when this runs.
        QObject::connect(&monitor.timer(MonitorTimer::Read), &QTimer::timeout, [this] { tick(); });
        QObject::connect(&monitor.link(), &SerialLink::exchanged, [this](const LineExchange &) {
            if (m_current && m_monitor.poller().cycleInProgress())
                m_ticks[*m_current].endNs = monotonicNs();
        });
        m_giveUp.setSingleShot(true);
        m_giveUp.setInterval(ReconnectGiveUp);
        QObject::connect(&m_giveUp, &QTimer::timeout, [this] { reconnectMissed(); });
    }

    void begin()
    {
        m_fromNs = monotonicNs();
        m_messagesBefore = qtMessages.load();
        m_rssAfterWarmUp = vmRssMb();
        next();
    }

    bool simulatorLost() const { return m_simulatorLost; }
    // From an unplug to the first reading after its replug.
    bool unplugged() const { return m_unplugged; }
    long long fromNs() const { return m_fromNs; }
    long long toNs() const { return m_toNs; }
    double rssAfterWarmUp() const { return m_rssAfterWarmUp; }
    // What the program said after the warm-up.
    int messages() const { return qtMessages.load() - m_messagesBefore; }
    int commandErrors() const { return m_commandErrors; }
    const std::vector<double> &reconnectS() const { return m_reconnectS; }
    const std::vector<double> &reopenS() const { return m_reopenS; }
    int reconnectsMissed() const { return m_reconnectsMissed; }
    int unplugsDone() const { return m_unplugsDone; }
    int faultsDone() const { return m_faultsDone; }

    struct Figures
    {
        int cycles = 0;
        int cyclesStarted = 0;
        int cyclesClean = 0;
        int lost = 0;
        int ticksMissed = 0; // ticks outside any window that started no cycle
        std::array<int, Addresses.size()> lostByModule{};
        int recoveryCyclesMax = 0;
        int faultsNotRecovered = 0;
    };
    Figures figures() const;

    // Seconds since the warm-up ended.
    double secondsIn(long long ns) const { return nsToMs(ns - m_fromNs) / 1000.0; }
    // The faults within 3 s of a moment, for whoever looks for a cause.
    QString around(long long ns) const
    {
        constexpr long long Near = 3'000'000'000LL;
        const long long end = m_toNs ? m_toNs : monotonicNs();
        QString out;
        for (const Window &w : m_windows) {
            const long long to = std::min(w.toNs, end);
            if (w.fromNs < ns + Near && to > ns - Near)
                out += QStringLiteral(" [%1 from %2 s to %3 s]")
                           .arg(w.what)
                           .arg(secondsIn(w.fromNs), 0, 'f', 3)
                           .arg(secondsIn(to), 0, 'f', 3);
        }
        return out;
    }

    void replugSeen(long long atNs)
    {
        if (!m_replugNs)
            return;
        m_reopenNs = atNs;
        m_reopenS.push_back(nsToMs(atNs - *m_replugNs) / 1000.0);
    }

private:
    void tick()
    {
        const long long now = monotonicNs();
        const bool started = m_monitor.poller().cycleInProgress();
        m_ticks.push_back({now, now, started, 0});
        if (started)
            m_current = m_ticks.size() - 1;
    }

    void readingAccepted(Quantity q)
    {
        const long long now = monotonicNs();
        if (m_current) {
            m_ticks[*m_current].delivered |= moduleBit(q);
            m_ticks[*m_current].endNs = now;
        }
        if (m_awaitingReconnect) {
            m_awaitingReconnect = false;
            m_giveUp.stop();
            m_reconnectS.push_back(nsToMs(now - *m_replugNs) / 1000.0);
            m_windows.back().toNs = now;
            m_unplugged = false;
            std::fprintf(stderr, "%s: replug at %.3f s, reopened %.3f s later, read %.3f s later\n",
                         qPrintable(m_windows.back().what), secondsIn(*m_replugNs),
                         m_reopenNs ? nsToMs(*m_reopenNs - *m_replugNs) / 1000.0 : -1.0,
                         m_reconnectS.back());
            ++m_unplugsDone;
            afterGap();
        }
    }

    // The simulator's answer to one command; false (and the run ended) when
    // it has stopped answering.
    bool answered(const QString &command, const QString &answer)
    {
        if (answer == QLatin1String("ok"))
            return true;
        std::fprintf(stderr, "simulator: %s: %s\n", qPrintable(command), qPrintable(answer));
        ++m_commandErrors;
        if (answer == QLatin1String("error: no answer")) {
            m_simulatorLost = true;
            finish();
            return false;
        }
        return true;
    }

    void next()
    {
        if (m_next == m_events.size()) {
            QTimer::singleShot(Tail, Qt::PreciseTimer, [this] { finish(); });
            return;
        }
        const Event &e = m_events[m_next];
        Window w;
        w.fromNs = monotonicNs();
        w.unplug = e.unplug;
        if (e.unplug) {
            w.what = QStringLiteral("unplug %1 ms").arg(e.length.count());
            m_windows.push_back(w);
            m_unplugged = true;
            send(QStringLiteral("unplug"), [this, e](long long) {
                QTimer::singleShot(e.length, Qt::PreciseTimer, [this] { replug(); });
            });
            return;
        }
        const QString address = QString(QLatin1Char(Addresses[e.module]));
        // A late reply holds the line past its own exchange: the modules read
        // after it may miss theirs.
        w.modules = qstrcmp(e.fault, "late") == 0 ? AllModules : 1u << e.module;
        w.what = QStringLiteral("fault %1 %2 %3 ms")
                     .arg(address, QLatin1String(e.fault))
                     .arg(e.length.count());
        m_windows.push_back(w);
        const std::size_t index = m_windows.size() - 1;
        send(QStringLiteral("fault %1 %2").arg(address, QLatin1String(e.fault)),
             [this, e, address, index](long long) {
                 QTimer::singleShot(e.length, Qt::PreciseTimer, [this, address, index] {
                     send(QStringLiteral("fault %1 none").arg(address),
                          [this, index](long long at) {
                              m_windows[index].toNs = at;
                              ++m_faultsDone;
                              afterGap();
                          });
                 });
             });
    }

    void replug()
    {
        // From here on the first reading is the line back: nothing can be read
        // while the device is away.
        m_replugNs = monotonicNs();
        m_reopenNs.reset();
        m_awaitingReconnect = true;
        m_giveUp.start();
        send(QStringLiteral("replug"), [](long long) {});
    }

    void reconnectMissed()
    {
        if (!m_awaitingReconnect)
            return;
        m_awaitingReconnect = false;
        ++m_reconnectsMissed;
        m_unplugged = false;
        ++m_unplugsDone;
        std::fprintf(stderr, "no reading within %lld s of a replug\n",
                     static_cast<long long>(ReconnectGiveUp.count() / 1000));
        m_windows.back().toNs = monotonicNs();
        afterGap();
    }

    // The schedule's timers are precise: a coarse one is moved onto the
    // whole second, where the program's own read timer ticks, and every
    // replug would then meet the program at the same moment of its cycle.
    void afterGap()
    {
        const std::chrono::milliseconds gap = m_events[m_next].gapAfter;
        ++m_next;
        QTimer::singleShot(gap, Qt::PreciseTimer, [this] { next(); });
    }

    void send(const QString &command, std::function<void(long long)> then)
    {
        m_sim.send(command, [this, command, then](const QString &answer, long long at) {
            if (!m_toNs && answered(command, answer))
                then(at);
        });
    }

    void finish()
    {
        if (m_toNs)
            return;
        m_toNs = monotonicNs();
        // A cycle still reading when the run ends has not failed to deliver.
        if (m_monitor.poller().cycleInProgress() && m_current)
            m_unfinished = *m_current;
        QCoreApplication::quit();
    }

    Monitor &m_monitor;
    SimulatorThread &m_sim;
    std::vector<Event> m_events;
    std::size_t m_next = 0;
    SystemClock m_clock;
    Listener m_listener;
    std::vector<Tick> m_ticks;
    std::optional<std::size_t> m_current;
    std::optional<std::size_t> m_unfinished;
    std::vector<Window> m_windows;
    std::optional<long long> m_replugNs;
    std::optional<long long> m_reopenNs;
    bool m_unplugged = false;
    bool m_awaitingReconnect = false;
    QTimer m_giveUp;
    std::vector<double> m_reconnectS;
    std::vector<double> m_reopenS;
    int m_reconnectsMissed = 0;
    int m_unplugsDone = 0;
    int m_faultsDone = 0;
    int m_commandErrors = 0;
    bool m_simulatorLost = false;
    long long m_fromNs = 0;
    long long m_toNs = 0;
    double m_rssAfterWarmUp = 0;
    int m_messagesBefore = 0;
};

Run::Figures Run::figures() const
{
    Figures f;
    const long long end = m_toNs ? m_toNs : monotonicNs();
    // Which modules each tick could not be expected to deliver.
    std::vector<unsigned> excused(m_ticks.size(), 0);
    for (const Window &w : m_windows) {
        const long long to = std::min(w.toNs, end);
        std::optional<std::size_t> after;
        for (std::size_t i = 0; i < m_ticks.size(); ++i) {
            const Tick &t = m_ticks[i];
            if (t.atNs <= to && t.endNs >= w.fromNs)
                excused[i] |= w.modules;
            if (!after && t.atNs > to)
                after = i;
        }
        if (w.unplug || !after)
            continue;
        excused[*after] |= w.modules;
        // How many ticks the module took to deliver again once well: 1 is
        // the first cycle after.
        const unsigned broken = w.modules == AllModules ? 0 : w.modules;
        int cycles = 0;
        bool recovered = false;
        for (std::size_t i = *after; i < m_ticks.size() && !recovered; ++i) {
            ++cycles;
            recovered = broken ? (m_ticks[i].delivered & broken) != 0
                               : (m_ticks[i].delivered & AllModules) == AllModules;
        }
        if (recovered)
            f.recoveryCyclesMax = std::max(f.recoveryCyclesMax, cycles);
        else
            ++f.faultsNotRecovered;
    }
    int told = 0;
    for (std::size_t i = 0; i < m_ticks.size(); ++i) {
        const Tick &t = m_ticks[i];
        if (t.atNs < m_fromNs || t.atNs > end || (m_unfinished && i >= *m_unfinished))
            continue;
        ++f.cycles;
        f.cyclesStarted += t.started ? 1 : 0;
        f.cyclesClean += excused[i] == 0 ? 1 : 0;
        const unsigned expected = AllModules & ~excused[i];
        const unsigned missing = expected & ~t.delivered;
        if (!missing)
            continue;
        f.lost += std::popcount(missing);
        f.ticksMissed += t.started ? 0 : 1;
        for (std::size_t m = 0; m < Addresses.size(); ++m)
            f.lostByModule[m] += (missing >> m) & 1u ? 1 : 0;
        // The first few, placed among the faults around them, for whoever
        // looks for the cause.
        if (told++ < 20)
            std::fprintf(stderr, "lost at %.3f s: modules %s (%s)%s\n", secondsIn(t.atNs),
                         qPrintable(addressesOf(missing)), t.started ? "cycle ran" : "no cycle",
                         qPrintable(around(t.atNs)));
    }
    return f;
}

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

    // The schedule: unplugs of 1 to 20 s and faults of 1 to 5 s on a module
    // drawn at random, in a random order, clean time between them.
    std::mt19937 rng(seed);
    std::vector<Event> events;
    std::uniform_int_distribution<int> unplugMs(1000, 20000);
    std::uniform_int_distribution<int> faultMs(1000, 5000);
    std::uniform_int_distribution<std::size_t> module(0, Addresses.size() - 1);
    std::uniform_int_distribution<std::size_t> kind(0, FaultKinds.size() - 1);
    std::chrono::milliseconds busy{};
    for (int i = 0; i < unplugs; ++i) {
        Event e;
        e.unplug = true;
        e.length = std::chrono::milliseconds(unplugMs(rng));
        busy += e.length + ReconnectGuess;
        events.push_back(e);
    }
    for (int i = 0; i < faults; ++i) {
        Event e;
        e.module = module(rng);
        e.fault = FaultKinds[kind(rng)];
        e.length = std::chrono::milliseconds(faultMs(rng));
        busy += e.length;
        events.push_back(e);
    }
    std::shuffle(events.begin(), events.end(), rng);
    // Three seconds of clean time between events on average, or what the
    // run's length asked for leaves; never less than the least gap.
    double meanGapMs = 3000;
    if (seconds && !events.empty())
        meanGapMs = std::max(
            2500.0, static_cast<double>(
                        (std::chrono::milliseconds(*seconds * 1000LL) - Tail - busy).count()) /
                        static_cast<double>(events.size()));
    std::uniform_int_distribution<int> gapMs(
        static_cast<int>(GapMin.count()),
        static_cast<int>(2 * meanGapMs - static_cast<double>(GapMin.count())));
    // From the first fault to the end, as run_s is counted.
    std::chrono::milliseconds planned = Tail + busy;
    for (Event &e : events) {
        e.gapAfter = std::chrono::milliseconds(gapMs(rng));
        planned += e.gapAfter;
    }

    TempSettings settings; // no stored mode or calibration of the operator's
    SimulatorThread sim;
    if (!sim.start())
        return 1;
    previousHandler = qInstallMessageHandler(countMessage);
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

    Run run(monitor, sim, std::move(events));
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

    const Run::Figures f = run.figures();
    const int boxes = static_cast<int>(dialogs.messages.size() + dialogs.questions.size() +
                                       dialogs.inputs.size() + dialogs.fileDialogs.size() +
                                       dialogs.saveDialogs.size()) +
                      static_cast<int>(modalSeen.size());
    std::printf("seed: %u\n", seed);
    std::printf("adapter: %s\n", adapter ? "yes" : "no");
    std::printf("run_s_planned: %.0f\n", static_cast<double>(planned.count()) / 1000.0);
    std::printf("run_s: %.1f\n", nsToMs(run.toNs() - run.fromNs()) / 1000.0);
    std::printf("cycles: %d\n", f.cycles);
    std::printf("cycles_started: %d\n", f.cyclesStarted);
    std::printf("cycles_outside_faults: %d\n", f.cyclesClean);
    std::printf("unplugs: %d\n", run.unplugsDone());
    std::printf("faults: %d\n", run.faultsDone());
    std::printf("reconnect_s_median: %.2f\n", median(run.reconnectS()));
    std::printf("reconnect_s_max: %.2f\n", maximum(run.reconnectS()));
    std::printf("reopen_s_median: %.2f\n", median(run.reopenS()));
    std::printf("reopen_s_max: %.2f\n", maximum(run.reopenS()));
    std::printf("reconnects_missed: %d\n", run.reconnectsMissed());
    std::printf("line_losses_told: %d\n", lossesTold);
    std::printf("line_reconnects: %d\n", monitor.lineStatistics().reconnects());
    std::printf("readings_lost_outside_faults: %d\n", f.lost);
    for (std::size_t m = 0; m < Addresses.size(); ++m)
        std::printf("readings_lost_outside_faults_module_%c: %d\n", Addresses[m],
                    f.lostByModule[m]);
    std::printf("cycles_not_started_outside_faults: %d\n", f.ticksMissed);
    std::printf("fault_recovery_cycles_max: %d\n", f.recoveryCyclesMax);
    std::printf("faults_not_recovered: %d\n", f.faultsNotRecovered);
    std::printf("boxes_shown: %d\n", boxes);
    std::printf("notices_raised: %d\n", notices);
    std::printf("qt_messages: %d\n", run.messages());
    std::printf("rss_mb_after_warmup: %.1f\n", run.rssAfterWarmUp());
    std::printf("rss_mb_end: %.1f\n", rssEnd);
    std::printf("rss_growth_mb: %.2f\n", rssEnd - run.rssAfterWarmUp());
    std::printf("beats: %lld\n", late.total());
    std::printf("ui_stall_ms_p999: %.2f\n", late.percentile(0.999));
    std::printf("ui_stall_ms_max: %.2f\n", late.max());
    std::printf("ui_stall_ms_p999_unplugged: %.2f\n", lateUnplugged.percentile(0.999));
    std::printf("ui_stall_ms_max_unplugged: %.2f\n", lateUnplugged.max());
    std::printf("ui_busy_ms_max: %.2f\n", busyMaxMs);
    // Negative: in the warm-up.
    std::printf("ui_stall_worst_at_s: %.1f\n", run.secondsIn(worstBeatNs));
    std::fprintf(stderr, "worst beat at %.3f s:%s\n", run.secondsIn(worstBeatNs),
                 qPrintable(run.around(worstBeatNs)));
    std::printf("log_ticks: %d\n", logTicks);
    std::printf("log_rows: %d\n", logRows);
    std::printf("simulator_command_errors: %d\n", run.commandErrors());
    if (!dialogs.messages.isEmpty())
        std::fprintf(stderr, "boxes:\n%s\n", qPrintable(dialogs.recorded()));
    return run.simulatorLost() ? 1 : 0;
}
