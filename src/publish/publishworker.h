// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diskqueue.h"
#include "measure/readings.h"
#include "publishoptions.h"
#include "publishstatus.h"
#include "topics.h"

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class BrokerConnection;
class QTimer;

// The broker connection and the queue on disk, on a thread of their own so
// that neither a slow disk sync nor a slow network ever holds the window.
// Every state message goes through the queue: appended and synced first,
// then sent in order once the broker is there, and only forgotten when the
// broker has acknowledged it (QoS 1). The worker decides what to send and
// when to try again; each attempt gets a fresh BrokerConnection (the
// libmosquitto client on this thread's event loop), so whatever the last one
// had in flight is sent again from the queue, and only from there.
class PublishWorker : public QObject
{
    Q_OBJECT
public:
    struct Tuning
    {
        // State messages handed to the broker and not acknowledged yet.
        int window = 200;
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds maxRetry{60000};
        // Another client with the station's id: the broker accepts each
        // login and closes the other's connection. A session that ends this
        // soon after it was accepted, this many times within the window, is
        // taken as that; then the worker tries only this seldom.
        std::chrono::milliseconds takenOverWithin{5000};
        int takenOverTimes = 3;
        std::chrono::milliseconds takenOverWindow{60000};
        std::chrono::milliseconds takenOverRetry{std::chrono::minutes(10)};
        // Seconds without traffic before the broker or we count the other as gone.
        int keepAliveS = 20;
        // Acknowledged positions reach the disk at most this often.
        std::chrono::milliseconds cursorSaveDelay{500};
        DiskQueue::Limits limits;
        // A test's resolver in place of the system's; empty: the system's.
        std::function<QList<QHostAddress>(const QString &host)> lookUp;
    };

    PublishWorker(const PublishOptions &options, const Tuning &tuning);
    ~PublishWorker() override;

    // The rest runs on the worker's thread, queued there by the Publisher.
    void start();
    void reading(Quantity quantity, double value);
    void cycle(const CycleReadings &cycle);
    // A retained message of the station's own under qev/<station>/<level>;
    // the latest of each level goes again on every connection.
    void stationState(const QString &level, const QByteArray &payload);
    // An alarm transition: queued like a cycle's state, sent in order on
    // qev/<station>/alarm.
    void alarmEvent(qint64 atMs, const QByteArray &json);
    void noteEvent(qint64 atMs, const QByteArray &json);
    // The alarms defined, for Home Assistant's binary sensors.
    void setAlarmEntities(const QList<Topics::AlarmEntity> &alarms);
    // The answer to a command (see Topics::commandSubscription), on the
    // result topic; kept while the broker is away, the last MaxUnsentResults.
    void commandResult(const QByteArray &json);
    static constexpr qsizetype MaxUnsentResults = 100;
    // Sends what the broker takes before the deadline (milliseconds from
    // now), says offline, keeps the rest on disk, then finished().
    void finish(int withinMs);

    // What went wrong, by kind, so that each kind is reported once.
    enum class Problem
    {
        Queue,
        QueueFull,
        QueueInUse,
        UnknownHost,
        Refused,
        Tls,
        Unreachable, // nothing takes connections at the address and port, this run
        TakenOver,   // another client connects with the station's client id
    };
    Q_ENUM(Problem)

signals:
    void statusChanged(const PublishStatus &status);
    void problem(PublishWorker::Problem kind, const QString &text);
    // A message on the station's command topics, as it came.
    void commandReceived(const QByteArray &topic, const QByteArray &payload);
    void finished();

private:
    // Every message goes at least once.
    static constexpr int Qos = 1;

    void connectToBroker();
    void connectTo(const QString &address);
    void attemptFailed(const QString &reason);
    // What the connection tells: the login answered, a message taken, the
    // connection gone, a turn of its loop done.
    void onConnected(int code);
    void onAcknowledged(int mid);
    void onMessage(const QByteArray &topic, const QByteArray &payload);
    void onLost(int rc, int err);
    void onServiced();
    // Notes whether the step that failed found nothing at the other end.
    void noteFailure(int rc, int err);
    // Counts a session the broker ended just after accepting it; true while
    // another client is taken to hold the station's id.
    bool noteSessionEnd(int rc);
    void lost(const QString &reason);
    void dropClient();
    void scheduleRetry(const QString &reason);
    void pump();
    void publishLatest();
    void updateWriteInterest();
    void saveCursorSoon();
    void checkFinished();
    void goodbye();
    void emitStatus();
    void publishRetained(const QString &topic, const QByteArray &payload);
    // Home Assistant's configs with discovery on; their removal with it off.
    void publishDiscovery();
    bool queueState(qint64 atMs, const QByteArray &json);
    // An event that must not be lost: queued under its mark, else sent at
    // once when connected, else counted lost.
    void queuedEvent(qint64 atMs, const QByteArray &mark, const QString &topic,
                     const QByteArray &json);

    PublishOptions m_options;
    Tuning m_tuning;
    std::unique_ptr<DiskQueue> m_queue;
    bool m_queueOk = false;

    BrokerConnection *m_conn = nullptr; // this attempt's; none between attempts
    QTimer *m_retry = nullptr;
    QTimer *m_cursorTimer = nullptr;
    QTimer *m_deadline = nullptr;
    int m_lookupId = -1;
    QStringList m_addresses; // this attempt's, in the order tried
    int m_addressIndex = 0;
    QStringList m_failures;         // this round's, one an address
    bool m_roundUnreachable = true; // nothing took the connection at any address this round

    bool m_connected = false;
    bool m_everConnected = false;      // this run: a refusal after that is an outage
    bool m_unreachable = false;        // the last address tried refused or could not be reached
    std::map<int, quint64> m_inflight; // message id -> queue record
    std::array<std::optional<double>, QuantityCount> m_latest{};
    QMap<QString, QByteArray> m_stationState;
    QList<Topics::AlarmEntity> m_alarmEntities;
    QList<QByteArray> m_unsentResults;
    std::chrono::milliseconds m_nextRetry;
    std::chrono::steady_clock::time_point m_connectedAt{};
    std::deque<std::chrono::steady_clock::time_point> m_shortSessions; // within the window
    bool m_takenOver = false;

    bool m_refused = false; // another program publishes as this station
    qint64 m_unqueued = 0;  // state messages sent straight, the queue unable to keep them
    qint64 m_lost = 0;      // state messages neither queued nor sent
    bool m_finishing = false;
    bool m_saidGoodbye = false;
    bool m_done = false;
    PublishStatus m_status;
};
