// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended benchmark's play: the plan played in order over the
// simulator, and everything seen of the program meanwhile.
#pragma once

#include "core/clock.h"
#include "measure/readings.h"
#include "unattended.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModsimProcess;
class Monitor;

namespace Unattended {

// What the program said on its own, counted by the message handler
// installed with countMessages: a station left for a week must not fill a
// journal.
extern std::atomic<int> qtMessages;
void countMessages();

// The simulator, driven from a thread of its own: a command waits for its
// answer, and that wait must not show as lateness of the program's event
// loop. The simulator is started and ended on that thread too, which owns
// its process.
class SimulatorThread
{
public:
    using Answered = std::function<void(const QString &answer, long long answeredNs)>;

    SimulatorThread();
    ~SimulatorThread();

    bool start();
    QString linkPath() const;
    // Sends the command; `answered` runs on the UI thread with the answer and
    // the moment it came.
    void send(const QString &line, Answered answered);

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<ModsimProcess> m_sim;
};

class Run
{
public:
    Run(Monitor &monitor, SimulatorThread &sim, std::vector<Event> events);
    ~Run();

    void begin();

    bool simulatorLost() const { return m_simulatorLost; }
    // From an unplug to the first reading after its replug.
    bool unplugged() const { return m_unplugged; }
    const Played &played() const { return m_played; }
    double rssAfterWarmUp() const { return m_rssAfterWarmUp; }
    // What the program said after the warm-up.
    int messages() const { return qtMessages.load() - m_messagesBefore; }
    int commandErrors() const { return m_commandErrors; }
    const std::vector<double> &reconnectS() const { return m_reconnectS; }
    const std::vector<double> &reopenS() const { return m_reopenS; }
    int reconnectsMissed() const { return m_reconnectsMissed; }
    int unplugsDone() const { return m_unplugsDone; }
    int faultsDone() const { return m_faultsDone; }

    void replugSeen(long long atNs);

private:
    class Listener;
    void tick();
    void readingAccepted(Quantity q);
    // The simulator's answer to one command; false (and the run ended) when
    // it has stopped answering.
    bool answered(const QString &command, const QString &answer);
    void next();
    void replug();
    void reconnectMissed();
    void afterGap();
    void send(const QString &command, std::function<void(long long)> then);
    void finish();
    double secondsIn(long long ns) const { return Unattended::secondsIn(m_played, ns); }

    Monitor &m_monitor;
    SimulatorThread &m_sim;
    std::vector<Event> m_events;
    std::size_t m_next = 0;
    SystemClock m_clock;
    std::unique_ptr<Listener> m_listener;
    Played m_played;
    std::optional<std::size_t> m_current;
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
    double m_rssAfterWarmUp = 0;
    int m_messagesBefore = 0;
};

} // namespace Unattended
