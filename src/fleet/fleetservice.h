// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workerthread.h"
#include "fleetcommand.h"
#include "fleetoptions.h"
#include "fleettrend.h"
#include "stationsnapshot.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class Clock;
class FleetWorker;
class QTimer;

// The stations one broker serves, as the fleet window shows them: the
// snapshots the worker hands on, stamped here with this program's own
// clock, each station's trend, and the commands sent to the stations with
// their results. Lives on the UI thread; nothing here parses.
class FleetService : public QObject
{
    Q_OBJECT
public:
    // A station that says nothing for this long without its will (the
    // broker cut off from it) is stale.
    static constexpr qint64 SilentMs = 60'000;
    // A reading not given again for this long is greyed.
    static constexpr qint64 ReadingStaleMs = 5'000;

    FleetService(const FleetOptions &options, Clock &clock, QObject *parent = nullptr);
    ~FleetService() override;

    void start();
    const FleetOptions &options() const { return m_options; }

    QStringList stations() const { return m_order; }
    const StationSnapshot *snapshot(const QString &station) const;
    const FleetTrend *trend(const QString &station) const;
    bool silent(const StationSnapshot &s) const;
    bool readingStale(const FleetReading &r) const;
    qint64 nowMs() const;
    bool connected() const { return m_connected; }
    // Messages heard from the stations so far, damaged ones among them.
    qint64 messagesHeard() const { return m_messagesHeard; }

    // Sends the command; its fate comes by commandSent and commandAnswered.
    void send(const FleetCommand &command);

signals:
    // Stations heard from since the last time, new ones among them.
    void stationsChanged(const QStringList &stations);
    // Once in a while, so that ages and silent stations show as time passes.
    void aged();
    void connectionChanged(bool connected, const QString &why);
    void commandSent(const QString &requestId, bool sent, const QString &why);
    void commandAnswered(const FleetCommandResult &result);

private:
    void take(const QList<StationSnapshot> &changed);

    FleetOptions m_options;
    Clock &m_clock;
    FleetWorker *m_worker;
    WorkerThread m_thread;
    QTimer *m_ageing;
    bool m_connected = false;
    qint64 m_messagesHeard = 0;
    QStringList m_order; // as first heard
    QHash<QString, StationSnapshot> m_stations;
    QHash<QString, FleetTrend> m_trends;
};
