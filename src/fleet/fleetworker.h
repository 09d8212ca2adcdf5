// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fleetcommand.h"
#include "fleetoptions.h"
#include "stationsnapshot.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;
struct ssl_st;
struct ssl_ctx_st;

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
    static void onTlsState(const ssl_st *ssl, int where, int ret);
    QString failure(int rc, int err);

    // A round: the name looked up, then each of its addresses in turn.
    void connectToBroker();
    void connectTo(const QString &address);
    // Our own TLS context: it checks the certificate against the name asked
    // for, while the library only knows the address it connects to.
    bool makeTlsContext();
    // False once the attempt's connect has failed (and was told on).
    bool stillConnecting();
    // An attempt or a connection failed: the round's next address, or the
    // round told and tried again later.
    void fail(const QString &why);
    void closeClient();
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
    int m_lookupId = -1;
    QStringList m_addresses; // this round's, in the order tried
    int m_addressIndex = 0;
    QStringList m_failures; // this round's, one an address
    ssl_ctx_st *m_tlsContext = nullptr;
    bool m_sniName = false;     // the host asked for is a name, not an address
    int m_connectError = 0;     // why the connect failed, once the socket said so
    bool m_established = false; // the connect went through (TLS only)
};
