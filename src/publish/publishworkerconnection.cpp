// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishworker.h"

#include "brokerconnection.h"
#include "core/apptexts.h"
#include "topics.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace {

QString errorText(int rc, int err)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(err));
    if (rc == MOSQ_ERR_CONN_LOST)
        return QStringLiteral("the connection was lost");
    if (rc == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("the broker stopped answering");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// libmosquitto's word for a connection the broker closed under MQTT 3.1.1,
// where a session taken over by another client with the same id gets no
// reason: the socket is just closed.
bool closedByBroker(int rc)
{
    return rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN;
}

QString takenOverText(const QString &station, std::chrono::milliseconds retry)
{
    return QStringLiteral("Another program publishes as station \"%1\": the broker takes the "
                          "connection from one of the two each time the other connects. This "
                          "one tries again every %2 minutes; give each station its own name.")
        .arg(station)
        .arg(std::chrono::duration_cast<std::chrono::minutes>(retry).count());
}

bool isTlsError(int rc)
{
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || rc == MOSQ_ERR_OCSP;
}

} // namespace

// The broker connection: which address to try (name look-up first, TLS when
// asked), what the broker's answers mean, a lost connection, and the retries
// after it. The socket itself is BrokerConnection's.

void PublishWorker::connectToBroker()
{
    if (m_finishing || m_conn)
        return;
    m_addresses.clear();
    m_addressIndex = 0;
    m_failures.clear();
    m_roundUnreachable = true;
    if (!QHostAddress(m_options.host).isNull()) {
        m_addresses << m_options.host;
        connectTo(m_addresses.first());
        return;
    }
    const auto resolved = [this](const QList<QHostAddress> &addresses, const QString &error) {
        if (m_finishing)
            return;
        if (addresses.isEmpty()) {
            emit problem(Problem::UnknownHost,
                         AppTexts::publishUnknownHost(m_options.brokerText(), error));
            scheduleRetry(error);
            return;
        }
        // Each address in the resolver's order: "localhost" gives ::1 first
        // on many machines while a broker often listens on 127.0.0.1 alone.
        // The name itself stays for TLS, whose certificate carries it.
        for (const QHostAddress &a : addresses)
            if (!m_addresses.contains(a.toString()))
                m_addresses << a.toString();
        connectTo(m_addresses.first());
    };
    if (m_tuning.lookUp) {
        const QList<QHostAddress> addresses = m_tuning.lookUp(m_options.host);
        QTimer::singleShot(0, this, [resolved, addresses] {
            resolved(addresses, QStringLiteral("Host not found"));
        });
        return;
    }
    // Looked up away from this thread's event loop, so a slow resolver never
    // holds the queue.
    m_lookupId =
        QHostInfo::lookupHost(m_options.host, this, [this, resolved](const QHostInfo &info) {
            m_lookupId = -1;
            resolved(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>(),
                     info.errorString());
        });
}

void PublishWorker::attemptFailed(const QString &reason)
{
    m_roundUnreachable = m_roundUnreachable && m_unreachable;
    const QString address = m_addresses.value(m_addressIndex);
    m_failures << (address == m_options.host ? reason
                                             : QStringLiteral("%1 at %2").arg(reason, address));
    // The name's other addresses before waiting.
    if (!m_finishing && m_addressIndex + 1 < m_addresses.size()) {
        ++m_addressIndex;
        connectTo(m_addresses.at(m_addressIndex));
        return;
    }
    const QString why = m_failures.join(QStringLiteral("; "));
    // A broker that was there this run and went is an outage; one never
    // reached is most likely a wrong address or port, which the operator fixes.
    if (m_roundUnreachable && !m_everConnected && !m_finishing)
        emit problem(Problem::Unreachable,
                     AppTexts::publishUnreachable(m_options.brokerText(), why));
    scheduleRetry(why);
}

void PublishWorker::noteFailure(int rc, int err)
{
    m_unreachable = rc == MOSQ_ERR_ERRNO && (err == ECONNREFUSED || err == EHOSTUNREACH ||
                                             err == ENETUNREACH || err == ETIMEDOUT);
}

void PublishWorker::connectTo(const QString &address)
{
    BrokerConnection::Setup setup;
    setup.clientId = (QStringLiteral("qev-") + m_options.station).toUtf8();
    setup.address = address.toUtf8();
    setup.host = m_options.host.toUtf8();
    setup.port = m_options.port;
    setup.keepAliveS = m_tuning.keepAliveS;
    setup.maxInflight = static_cast<unsigned>(m_tuning.window) + QuantityCount * 2 + 4;
    setup.user = m_options.user.toUtf8();
    setup.password = m_options.password.toUtf8();
    setup.tls = m_options.tls;
    setup.caFile = m_options.caFile.toLocal8Bit();
    setup.willTopic = Topics::statusTopic(m_options.station).toUtf8();
    setup.willPayload = Topics::Offline;
    setup.qos = Qos;
    m_conn = new BrokerConnection(this);
    connect(m_conn, &BrokerConnection::connected, this, &PublishWorker::onConnected);
    connect(m_conn, &BrokerConnection::published, this, &PublishWorker::onAcknowledged);
    connect(m_conn, &BrokerConnection::message, this, &PublishWorker::onMessage);
    connect(m_conn, &BrokerConnection::lost, this, &PublishWorker::onLost);
    connect(m_conn, &BrokerConnection::serviced, this, &PublishWorker::onServiced);
    int rc = MOSQ_ERR_SUCCESS;
    int err = 0;
    m_unreachable = false;
    if (!m_conn->open(setup, &rc, &err)) {
        noteFailure(rc, err);
        const QString why = isTlsError(rc) && !m_conn->tlsFailure().isEmpty() ? m_conn->tlsFailure()
                                                                              : errorText(rc, err);
        if (isTlsError(rc))
            emit problem(Problem::Tls, AppTexts::publishTlsFailed(m_options.brokerText(), why));
        dropClient();
        attemptFailed(why);
    }
}

void PublishWorker::onConnected(int code)
{
    if (code != 0) {
        const QString why = QString::fromUtf8(mosquitto_connack_string(code));
        if (code == 4 || code == 5)
            emit problem(Problem::Refused, AppTexts::publishLoginRefused(m_options.brokerText(),
                                                                         m_options.user, why));
        lost(why);
        return;
    }
    m_connected = true;
    m_everConnected = true;
    m_connectedAt = std::chrono::steady_clock::now();
    if (!m_takenOver)
        m_nextRetry = m_tuning.firstRetry;
    m_status.state = PublishStatus::State::Connected;
    m_status.reason.clear();
    m_status.retryInS = 0;
    publishRetained(Topics::statusTopic(m_options.station), Topics::Online);
    // Listening before the configs go, so an announcement that follows them
    // is heard.
    if (m_options.haDiscovery)
        m_conn->subscribe(Topics::HomeAssistantStatusTopic.toUtf8());
    // Whether or not the station takes commands: one it does not take is
    // answered with why. The session is a clean one, so every connection
    // asks again.
    m_conn->subscribe(Topics::commandSubscription(m_options.station).toUtf8());
    const QByteArray resultTopic = Topics::commandResultTopic(m_options.station).toUtf8();
    for (const QByteArray &result : std::as_const(m_unsentResults))
        m_conn->publish(resultTopic, result, false);
    m_unsentResults.clear();
    publishDiscovery();
    publishLatest();
    m_inflight.clear();
    if (m_queueOk)
        m_queue->rewind();
    emitStatus();
}

void PublishWorker::onAcknowledged(int mid)
{
    const auto it = m_inflight.find(mid);
    if (it == m_inflight.end())
        return; // a retained value or the status
    if (m_queueOk)
        m_queue->acknowledge(it->second);
    m_inflight.erase(it);
    saveCursorSoon();
}

void PublishWorker::onMessage(const QByteArray &topic, const QByteArray &payload)
{
    if (Topics::commandSender(m_options.station, QString::fromUtf8(topic))) {
        emit commandReceived(topic, payload);
        return;
    }
    // Home Assistant (re)started: it has forgotten what it was told.
    if (QString::fromUtf8(topic) == Topics::HomeAssistantStatusTopic && payload == Topics::Online &&
        m_connected && m_options.haDiscovery)
        publishDiscovery();
}

void PublishWorker::publishDiscovery()
{
    const QList<Topics::Message> messages = m_options.haDiscovery
                                                ? Topics::discoveryConfigs(m_options.station)
                                                : Topics::discoveryClears(m_options.station);
    for (const Topics::Message &m : messages)
        publishRetained(m.topic, m.payload);
    const QList<Topics::Message> alarms =
        m_options.haDiscovery ? Topics::alarmDiscoveryConfigs(m_options.station, m_alarmEntities)
                              : Topics::alarmDiscoveryClears(m_options.station, m_alarmEntities);
    for (const Topics::Message &m : alarms)
        publishRetained(m.topic, m.payload);
}

bool PublishWorker::noteSessionEnd(int rc)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_connectedAt >= m_tuning.takenOverWithin) {
        // A session that lasted: whoever held the id has gone.
        m_shortSessions.clear();
        m_takenOver = false;
        return false;
    }
    if (!closedByBroker(rc))
        return m_takenOver;
    m_shortSessions.push_back(now);
    while (!m_shortSessions.empty() && now - m_shortSessions.front() > m_tuning.takenOverWindow)
        m_shortSessions.pop_front();
    if (!m_takenOver && static_cast<int>(m_shortSessions.size()) >= m_tuning.takenOverTimes) {
        m_takenOver = true;
        emit problem(Problem::TakenOver, takenOverText(m_options.station, m_tuning.takenOverRetry));
    }
    return m_takenOver;
}

void PublishWorker::onLost(int rc, int err)
{
    noteFailure(rc, err);
    if (m_connected && noteSessionEnd(rc)) {
        // Every quick return would throw the other program out again, and
        // be thrown out in turn: seldom, and said as what it is.
        m_nextRetry = std::max(m_nextRetry, m_tuning.takenOverRetry);
        lost(QStringLiteral("another program publishes as station \"%1\"").arg(m_options.station));
        return;
    }
    const QString why = rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN
                            ? QStringLiteral("the broker closed the connection")
                        : isTlsError(rc) && !m_conn->tlsFailure().isEmpty() ? m_conn->tlsFailure()
                                                                            : errorText(rc, err);
    if (isTlsError(rc))
        emit problem(Problem::Tls, AppTexts::publishTlsFailed(m_options.brokerText(), why));
    lost(why);
}

void PublishWorker::onServiced()
{
    pump();
    updateWriteInterest();
    checkFinished();
}

void PublishWorker::lost(const QString &reason)
{
    const bool wasConnected = m_connected;
    dropClient();
    if (m_finishing) {
        // Nothing more reaches the broker before the end; the rest waits on disk.
        goodbye();
        return;
    }
    if (wasConnected)
        scheduleRetry(reason);
    else
        attemptFailed(reason);
}

void PublishWorker::dropClient()
{
    m_connected = false;
    m_inflight.clear();
    if (m_conn) {
        // Closed now; deleted once whatever signal of it is running has returned.
        m_conn->close();
        QObject::disconnect(m_conn, nullptr, this, nullptr);
        m_conn->deleteLater();
        m_conn = nullptr;
    }
}

void PublishWorker::scheduleRetry(const QString &reason)
{
    if (m_finishing) {
        checkFinished();
        return;
    }
    m_status.state = PublishStatus::State::Reconnecting;
    m_status.reason = reason;
    m_status.retryInS = static_cast<int>((m_nextRetry.count() + 999) / 1000);
    m_retry->start(m_nextRetry);
    m_nextRetry = std::min(m_nextRetry * 2, m_tuning.maxRetry);
    emitStatus();
}

void PublishWorker::updateWriteInterest()
{
    if (m_conn)
        m_conn->updateWriteInterest();
}
