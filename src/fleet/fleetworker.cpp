// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetworker.h"

#include "fleetpayloads.h"

#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <mosquitto.h>
#include <mutex>

namespace {
// Runs the broker connection on one thread: socket notifiers and a 50 ms timer call read(),
// write() and housekeeping(), which drive libmosquitto step by step. Its callbacks only record
// what happened or take in a message; the step that called the library then subscribes or fails.
// Messages gather in m_stations and m_changed until handOn() sends the changed snapshots out in
// one batch. After fail() the client may be gone or replaced by one for the next address, so a
// step returns at once.
constexpr int MiscIntervalMs = 50;
constexpr int RetryMs = 2000;
// At most this many messages per read step, so that the timers and the
// commands get their turn under a flood.
constexpr int MaxReadsPerStep = 2000;
} // namespace

void FleetWorker::onLog(mosquitto *, void *self, int level, const char *text)
{
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    const QString line = QString::fromUtf8(text);
    // Keeps what follows the last colon, here "certificate verify failed"; failure() adds it to a
    // TLS error's text and clears it.
    if (level == MOSQ_LOG_ERR && line.startsWith(QLatin1String("OpenSSL Error")))
        static_cast<FleetWorker *>(self)->m_tlsError = line.section(u':', -1).trimmed();
}

FleetWorker::FleetWorker(const FleetOptions &options)
    : m_options(options), m_misc(new QTimer(this)), m_update(new QTimer(this)),
      m_retry(new QTimer(this))
{
    static std::once_flag libraryReady;
    // The library must be initialised before a client is made, and once for the process however
    // many workers there are.
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
    m_misc->setInterval(MiscIntervalMs);
    connect(m_misc, &QTimer::timeout, this, &FleetWorker::housekeeping);
    m_update->setInterval(UpdateIntervalMs);
    connect(m_update, &QTimer::timeout, this, &FleetWorker::handOn);
    m_retry->setSingleShot(true);
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, &FleetWorker::connectToBroker);
}

FleetWorker::~FleetWorker()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    if (m_client)
        mosquitto_disconnect(m_client);
    closeClient();
    m_options.password.fill(u'\0');
}

void FleetWorker::start()
{
    m_update->start();
    connectToBroker();
}

void FleetWorker::read()
{
    if (!stillConnecting())
        return;
    // One packet a call; on until a call takes no message (the socket
    // drained, or half a packet waits for the rest).
    int r = MOSQ_ERR_SUCCESS;
    for (int i = 0; i < MaxReadsPerStep; ++i) {
        const qint64 before = m_taken;
        r = mosquitto_loop_read(m_client, 1);
        if (r != MOSQ_ERR_SUCCESS || m_lost || m_taken == before)
            break;
    }
    // Saved before the calls below can overwrite it.
    const int err = errno;
    // A refused login closes the connection too: the broker's answer says why.
    if (m_connack && m_connackCode != 0) {
        fail(QString::fromUtf8(mosquitto_connack_string(m_connackCode)));
        return;
    }
    if (r != MOSQ_ERR_SUCCESS || m_lost) {
        fail(r != MOSQ_ERR_SUCCESS ? failure(r, err)
                                   : QStringLiteral("the broker closed the connection"));
        return;
    }
    // The login was accepted. The client asks for a clean session, so the broker remembers no
    // subscriptions and they are made again on each connection.
    if (m_connack) {
        m_connack = false;
        const QStringList topics = FleetPayloads::subscriptions();
        for (const QString &t : topics) {
            // The readings come often and the next one replaces a lost one;
            // the rest is worth its acknowledgement.
            const int qos = t.endsWith(QLatin1String("/state")) ? 0 : 1;
            mosquitto_subscribe(m_client, nullptr, t.toUtf8().constData(), qos);
        }
        m_connected = true;
        emit connectionChanged(true, {});
    }
    write();
}

void FleetWorker::write()
{
    if (!stillConnecting())
        return;
    if (mosquitto_want_write(m_client)) {
        const int r = mosquitto_loop_write(m_client, 1);
        if (r != MOSQ_ERR_SUCCESS && r != MOSQ_ERR_CONN_PENDING) {
            fail(failure(r, errno));
            return;
        }
    }
    // An idle socket is nearly always writable, so a notifier left on with nothing to send would
    // fire without pause.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_client));
}

void FleetWorker::housekeeping()
{
    if (!stillConnecting())
        return;
    const int r = mosquitto_loop_misc(m_client);
    if (r != MOSQ_ERR_SUCCESS && r != MOSQ_ERR_NO_CONN) {
        fail(failure(r, errno));
        return;
    }
    // Over TLS, what the library has already decrypted wakes no socket.
    read();
}

void FleetWorker::onConnect(mosquitto *, void *self, int rc)
{
    auto *w = static_cast<FleetWorker *>(self);
    // Only noted here: failing from inside the library's call would destroy the client it is still
    // using.
    w->m_connack = true;
    w->m_connackCode = rc;
}

void FleetWorker::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<FleetWorker *>(self)->m_lost = true;
}

void FleetWorker::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *w = static_cast<FleetWorker *>(self);
    // Counted for read(), which stops once a call leaves the number unchanged. The payload is
    // copied, as the library frees the message after the callback.
    ++w->m_taken;
    w->take(QString::fromUtf8(message->topic),
            QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
}

void FleetWorker::take(const QString &topic, const QByteArray &payload)
{
    QString station;
    QString level;
    if (!FleetPayloads::splitTopic(topic, &station, &level))
        return;
    if (level == QLatin1String("command/result")) {
        // Results bypass the snapshots and the batch: one that parses goes out at once.
        if (const auto result = FleetCommandResult::parse(station, payload))
            emit resultArrived(*result);
        return;
    }
    // A station's retained topics cleared (empty, retained) is no station.
    if (payload.isEmpty() && !m_stations.contains(station))
        return;
    auto it = m_stations.find(station);
    if (it == m_stations.end()) {
        it = m_stations.insert(station, StationSnapshot{});
        it->station = station;
    }
    QString why;
    FleetPayloads::apply(*it, level, payload, &why);
    // Marked whatever apply() returned, so a damaged message still leads to an update.
    m_changed.insert(station);
}

void FleetWorker::handOn()
{
    if (m_changed.isEmpty())
        return;
    QList<StationSnapshot> changed;
    changed.reserve(m_changed.size());
    for (const QString &station : std::as_const(m_changed)) {
        StationSnapshot &s = m_stations[station];
        // Copied before the reset, because the service adds the message count to its own total:
        // for 3 messages and then 2 more, the updates carry 3 and 2, not 3 and 5.
        changed.append(s);
        s.newPoints.clear();
        s.heardMask = 0;
        s.messages = 0;
    }
    m_changed.clear();
    emit updated(changed);
}

void FleetWorker::send(const FleetCommand &command)
{
    if (!m_client || !m_connected) {
        emit commandSent(command.requestId, false, QStringLiteral("not connected to the broker"));
        return;
    }
    const QByteArray topic = command.topic(m_options.user).toUtf8();
    const QByteArray body = command.json();
    // QoS 1 and not retained: the broker acknowledges the command but does not keep it for later
    // subscribers.
    const int r = mosquitto_publish(m_client, nullptr, topic.constData(), int(body.size()),
                                    body.constData(), 1, false);
    if (r != MOSQ_ERR_SUCCESS) {
        emit commandSent(command.requestId, false, QString::fromUtf8(mosquitto_strerror(r)));
        return;
    }
    write();
    // True means the library took the command, not that the station has it; the station's answer
    // comes by resultArrived.
    emit commandSent(command.requestId, true, {});
}
