// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetservice.h"

#include "core/clock.h"
#include "fleetworker.h"

#include <QTimer>
#include <chrono>

namespace {
// Holds the UI thread's copy of the stations and passes work to the worker on its own thread.
// Snapshots arrive in batches through take(), which stamps them from the given clock, feeds the
// trends and announces the names that changed; commands go the other way, posted to the worker's
// thread. The hashes and the order list are touched on this side alone, so they need no lock.
// Silence and staleness are worked out when asked, and a one-second tick prompts the window to ask
// again.
constexpr int AgeingIntervalMs = 1000;
} // namespace

FleetService::FleetService(const FleetOptions &options, Clock &clock, QObject *parent)
    : QObject(parent), m_options(options), m_clock(clock), m_worker(new FleetWorker(options)),
      m_thread(QStringLiteral("fleet"), m_worker), m_ageing(new QTimer(this))
{
    // The worker has its own copy of the options by now, password included; the one options()
    // gives out goes without it.
    m_options.password.clear();
    // Signals that cross threads are queued with copies of their arguments, which needs these
    // types known to the meta-object system.
    qRegisterMetaType<QList<StationSnapshot>>();
    qRegisterMetaType<FleetCommandResult>();
    connect(m_worker, &FleetWorker::updated, this, &FleetService::take);
    connect(m_worker, &FleetWorker::connectionChanged, this,
            [this](bool connected, const QString &why) {
                m_connected = connected;
                emit connectionChanged(connected, why);
            });
    connect(m_worker, &FleetWorker::commandSent, this, &FleetService::commandSent);
    connect(m_worker, &FleetWorker::resultArrived, this, &FleetService::commandAnswered);
    m_ageing->setInterval(AgeingIntervalMs);
    connect(m_ageing, &QTimer::timeout, this, &FleetService::aged);
}

FleetService::~FleetService()
{
    // Whatever command is still going out gets a moment; nothing waits here.
    m_thread.stop(std::chrono::milliseconds(1000));
}

void FleetService::start()
{
    if (m_thread.isStarted())
        return;
    FleetWorker *w = m_worker;
    m_thread.post([w] { w->start(); });
    m_thread.start();
    m_ageing->start();
}

qint64 FleetService::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               m_clock.monotonic().time_since_epoch())
        .count();
}

// The pointer reaches into the hash: use it at once, since a new station taken in later may move
// the entries.
const StationSnapshot *FleetService::snapshot(const QString &station) const
{
    const auto it = m_stations.constFind(station);
    return it == m_stations.cend() ? nullptr : &*it;
}

const FleetTrend *FleetService::trend(const QString &station) const
{
    const auto it = m_trends.constFind(station);
    return it == m_trends.cend() ? nullptr : &*it;
}

bool FleetService::silent(const StationSnapshot &s) const
{
    // A 0 means never heard. At exactly 60,000 ms the station is not yet silent, at 60,001 it is.
    return s.presence != StationSnapshot::Presence::Offline && s.lastMessageMs != 0 &&
           nowMs() - s.lastMessageMs > SilentMs;
}

bool FleetService::readingStale(const FleetReading &r) const
{
    return r.heardMs == 0 || nowMs() - r.heardMs > ReadingStaleMs;
}

void FleetService::take(const QList<StationSnapshot> &changed)
{
    const qint64 now = nowMs();
    const QDateTime nowUtc = m_clock.nowUtc();
    QStringList names;
    names.reserve(changed.size());
    for (const StationSnapshot &in : changed) {
        auto it = m_stations.find(in.station);
        if (it == m_stations.end()) {
            it = m_stations.insert(in.station, StationSnapshot{});
            m_order.append(in.station);
        }
        StationSnapshot &s = *it;
        const auto readings = s.readings;
        const auto presence = s.presence;
        const QDateTime presenceSince = s.presenceSince;
        const QDateTime lastMessage = s.lastMessage;
        const qint64 lastMessageMs = s.lastMessageMs;
        // Replaces the stamps along with the data, which is why they were copied out above and are
        // kept or renewed below.
        s = in;
        s.newPoints.clear();
        // With a heardMask of 0b101, readings 0 and 2 are stamped now and reading 1 keeps its old
        // time, so it can go stale while the station still talks.
        for (std::size_t i = 0; i < QuantityCount; ++i)
            s.readings[i].heardMs = (in.heardMask & (1u << i)) ? now : readings[i].heardMs;
        s.presenceSince = s.presence == presence ? presenceSince : nowUtc;
        s.lastMessage = in.messages > 0 ? nowUtc : lastMessage;
        s.lastMessageMs = in.messages > 0 ? now : lastMessageMs;
        FleetTrend &trend = m_trends[in.station];
        for (const FleetTrendPoint &p : in.newPoints)
            trend.add(p);
        names.append(in.station);
        m_messagesHeard += in.messages;
    }
    emit stationsChanged(names);
}

void FleetService::send(const FleetCommand &command)
{
    // Sent as this program's clock tells it: the station refuses a command
    // too old.
    FleetCommand c = command;
    c.sent = m_clock.nowUtc();
    FleetWorker *w = m_worker;
    m_thread.post([w, c] { w->send(c); });
}
