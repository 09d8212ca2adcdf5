// SPDX-License-Identifier: GPL-3.0-or-later
#include "unattendedplay.h"

#include "app/monitor.h"
#include "benchutil.h"
#include "link/seriallink.h"
#include "measure/polling.h"
#include "modsimprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace std::chrono_literals;

namespace Unattended {
namespace {
// A line not back within this after the replug is counted as missed, and the
// run goes on.
constexpr std::chrono::milliseconds ReconnectGiveUp = 60s;

// The handler that was in place before countMessages; messages are passed on to it, so counting
// them does not silence them.
QtMessageHandler previousHandler = nullptr;

// Qt calls a message handler on whichever thread the message comes from, which is why the counter
// is atomic.
void countMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    ++qtMessages;
    if (previousHandler)
        previousHandler(type, context, text);
}
} // namespace

std::atomic<int> qtMessages{0};

// To be called once: a second call would get countMessage back as the previous handler, which
// would then call itself without end.
void countMessages()
{
    previousHandler = qInstallMessageHandler(countMessage);
}

// The resident size in MB, from the kernel's figure in kB: a line "VmRSS: 51200 kB" gives 50. It
// is 0 where the file cannot be opened or has no such line.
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

SimulatorThread::SimulatorThread()
{
    // Calls invoked on m_context run on the thread it lives on, so this move is what takes the
    // simulator's work off the caller's thread.
    m_context.moveToThread(&m_thread);
}

SimulatorThread::~SimulatorThread()
{
    if (m_thread.isRunning()) {
        // The simulator is ended on its own thread, and the call blocks so that it is gone before
        // the event loop is told to quit.
        QMetaObject::invokeMethod(
            &m_context, [this] { m_sim.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

// Blocks until the simulator has started or failed to: the lambda writes to a local of this call.
// Calling it from the simulator's own thread would deadlock.
bool SimulatorThread::start()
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

QString SimulatorThread::linkPath() const
{
    return m_sim ? m_sim->linkPath() : QString();
}

// Returns at once. Commands queue on the simulator's thread and are answered one after another, in
// the order sent. The moment is taken there, before the hop to the UI thread, so a busy UI does
// not make an answer look later than it was.
void SimulatorThread::send(const QString &line, Answered answered)
{
    QMetaObject::invokeMethod(&m_context, [this, line, answered = std::move(answered)] {
        const QString answer = m_sim->command(line);
        const long long at = monotonicNs();
        QMetaObject::invokeMethod(
            qApp, [answered, answer, at] { answered(answer, at); }, Qt::QueuedConnection);
    });
}

class Run::Listener : public ReadingListener
{
public:
    std::function<void(Quantity)> onReading;
    void readingAccepted(Quantity quantity, double) override { onReading(quantity); }
    void cycleFinished(const CycleReadings &) override {}
};

// Observes the program from three sides: its read timer opens a tick, accepted readings fill it,
// and exchanges on the line extend it. Beside that runs the schedule, a chain in which next()
// plays one event and the end of that event leads through afterGap() to the next one.
Run::Run(Monitor &monitor, SimulatorThread &sim, std::vector<Event> events)
    : m_monitor(monitor), m_sim(sim), m_events(std::move(events)),
      m_listener(std::make_unique<Listener>())
{
    m_listener->onReading = [this](Quantity q) { readingAccepted(q); };
    monitor.poller().setListener(m_listener.get(), &m_clock);
    // After the program's own handler: the cycle has begun when this runs.
    QObject::connect(&monitor.timer(MonitorTimer::Read), &QTimer::timeout, [this] { tick(); });
    // An exchange extends the tick even if no reading is accepted from it, so a cycle spent on
    // failing modules still overlaps the fault that caused it.
    QObject::connect(&monitor.link(), &SerialLink::exchanged, [this](const LineExchange &) {
        if (m_current && m_monitor.poller().cycleInProgress())
            m_played.ticks[*m_current].endNs = monotonicNs();
    });
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(ReconnectGiveUp);
    QObject::connect(&m_giveUp, &QTimer::timeout, [this] { reconnectMissed(); });
}

// Defined here because the unique_ptr needs the complete Listener to delete it.
Run::~Run() = default;

void Run::begin()
{
    m_played.fromNs = monotonicNs();
    m_messagesBefore = qtMessages.load();
    m_rssAfterWarmUp = vmRssMb();
    next();
}

// Ignored before the first replug, as there is nothing yet to measure from.
void Run::replugSeen(long long atNs)
{
    if (!m_replugNs)
        return;
    m_reopenNs = atNs;
    m_reopenS.push_back(nsToMs(atNs - *m_replugNs) / 1000.0);
}

void Run::tick()
{
    const long long now = monotonicNs();
    const bool started = m_monitor.poller().cycleInProgress();
    m_played.ticks.push_back({now, now, started, 0});
    // A tick that started no cycle does not become the current one: readings still to come belong
    // to the cycle before it.
    if (started)
        m_current = m_played.ticks.size() - 1;
}

void Run::readingAccepted(Quantity q)
{
    const long long now = monotonicNs();
    if (m_current) {
        m_played.ticks[*m_current].delivered |= moduleBit(q);
        m_played.ticks[*m_current].endNs = now;
    }
    // The first reading after a replug closes the unplug. Events never overlap, so the last window
    // is the one of this unplug. With the replug at 12.0 s and the reading at 13.5 s, 1.5 is
    // recorded.
    if (m_awaitingReconnect) {
        m_awaitingReconnect = false;
        m_giveUp.stop();
        m_reconnectS.push_back(nsToMs(now - *m_replugNs) / 1000.0);
        m_played.windows.back().toNs = now;
        m_unplugged = false;
        std::fprintf(stderr, "%s: replug at %.3f s, reopened %.3f s later, read %.3f s later\n",
                     qPrintable(m_played.windows.back().what), secondsIn(*m_replugNs),
                     m_reopenNs ? nsToMs(*m_reopenNs - *m_replugNs) / 1000.0 : -1.0,
                     m_reconnectS.back());
        ++m_unplugsDone;
        afterGap();
    }
}

// Any other error is counted and the schedule goes on, since stopping there would leave the
// current event without its end.
bool Run::answered(const QString &command, const QString &answer)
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

void Run::next()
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
        m_played.windows.push_back(w);
        m_unplugged = true;
        // The unplugged time runs from the simulator's answer, not from the sending. The event is
        // captured by value because the timer fires long after next() has returned.
        send(QStringLiteral("unplug"), [this, e](long long) {
            QTimer::singleShot(e.length, Qt::PreciseTimer, [this] { replug(); });
        });
        return;
    }
    const QString address = QString(QLatin1Char(addressAt(e.module)));
    // A late reply holds the line past its own exchange: the modules read
    // after it may miss theirs.
    w.modules = qstrcmp(e.fault, "late") == 0 ? AllModules : 1u << e.module;
    w.what = QStringLiteral("fault %1 %2 %3 ms")
                 .arg(address, QLatin1String(e.fault))
                 .arg(e.length.count());
    m_played.windows.push_back(w);
    // An index and not a reference: a later push_back may move the windows.
    const std::size_t index = m_played.windows.size() - 1;
    send(QStringLiteral("fault %1 %2").arg(address, QLatin1String(e.fault)),
         [this, e, address, index](long long) {
             QTimer::singleShot(e.length, Qt::PreciseTimer, [this, address, index] {
                 send(QStringLiteral("fault %1 none").arg(address), [this, index](long long at) {
                     m_played.windows[index].toNs = at;
                     ++m_faultsDone;
                     afterGap();
                 });
             });
         });
}

void Run::replug()
{
    // From here on the first reading is the line back: nothing can be read
    // while the device is away.
    m_replugNs = monotonicNs();
    m_reopenNs.reset();
    m_awaitingReconnect = true;
    m_giveUp.start();
    // The answer moves nothing on: the schedule waits for the first reading or for the give-up
    // timer, whichever comes first.
    send(QStringLiteral("replug"), [](long long) {});
}

void Run::reconnectMissed()
{
    if (!m_awaitingReconnect)
        return;
    // With the flag cleared, a reading that comes after all cannot close this unplug a second time
    // and start a second chain of events.
    m_awaitingReconnect = false;
    ++m_reconnectsMissed;
    m_unplugged = false;
    ++m_unplugsDone;
    std::fprintf(stderr, "no reading within %lld s of a replug\n",
                 static_cast<long long>(ReconnectGiveUp.count() / 1000));
    m_played.windows.back().toNs = monotonicNs();
    afterGap();
}

// The schedule's timers are precise: a coarse one is moved onto the whole
// second, where the program's own read timer ticks, and every replug would
// then meet the program at the same moment of its cycle.
void Run::afterGap()
{
    // m_next still points at the event just played, so its gap is read before the step forward.
    const std::chrono::milliseconds gap = m_events[m_next].gapAfter;
    ++m_next;
    QTimer::singleShot(gap, Qt::PreciseTimer, [this] { next(); });
}

void Run::send(const QString &command, std::function<void(long long)> then)
{
    m_sim.send(command, [this, command, then](const QString &answer, long long at) {
        // A set toNs also marks the run as ended: answers that come later are dropped and start no
        // further event.
        if (!m_played.toNs && answered(command, answer))
            then(at);
    });
}

void Run::finish()
{
    // Reached from the timer after the last event and from a lost simulator; the first call fixes
    // the end.
    if (m_played.toNs)
        return;
    m_played.toNs = monotonicNs();
    // A cycle still reading when the run ends has not failed to deliver.
    if (m_monitor.poller().cycleInProgress() && m_current)
        m_played.unfinished = *m_current;
    QCoreApplication::quit();
}

} // namespace Unattended
