// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fleetcommand.h"
#include "fleetoptions.h"
#include "stationsnapshot.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

// The fleet's own client of the broker, on a thread of its own: it
// subscribes to every station's topics, reads each message into its
// station's snapshot there, and hands the window the stations that changed
// at most a few times a second, however fast they talk. Commands go out
// from here too, on the same connection.
class FleetWorker : public QObject
{
    Q_OBJECT
public:
    explicit FleetWorker(const FleetOptions &options);
    ~FleetWorker() override;

    // How often the window hears of the stations that changed.
    static constexpr int UpdateIntervalMs = 200;

    // On the worker's thread.
    void start();
    void send(const FleetCommand &command);

signals:
    void updated(const QList<StationSnapshot> &changed);
    // Connected to the broker (subscribed), or not and why.
    void connectionChanged(bool connected, const QString &why);
    void commandSent(const QString &requestId, bool sent, const QString &why);
    void resultArrived(const FleetCommandResult &result);

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onLog(mosquitto *, void *self, int level, const char *text);
    QString failure(int rc);

    void connectToBroker();
    void drop(const QString &why);
    void read();
    void write();
    void housekeeping();
    void take(const QString &topic, const QByteArray &payload);
    void handOn();

    FleetOptions m_options;
    mosquitto *m_client = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_misc;
    QTimer *m_update;
    QTimer *m_retry;
    bool m_connected = false;
    qint64 m_taken = 0; // messages read, to see a read step's progress
    QHash<QString, StationSnapshot> m_stations;
    QSet<QString> m_changed;
    // Gathered by the library's callbacks, acted on after its call returns.
    bool m_connack = false;
    int m_connackCode = 0;
    bool m_lost = false;
    QString m_tlsError;
};
