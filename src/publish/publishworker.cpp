// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishworker.h"

#include "brokerconnection.h"
#include "core/apptexts.h"
#include "topics.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace {

// After the goodbye: time for the broker to read it.
constexpr std::chrono::milliseconds GoodbyeGrace{300};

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

bool isTlsError(int rc)
{
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || rc == MOSQ_ERR_OCSP;
}

} // namespace

PublishWorker::PublishWorker(const PublishOptions &options, const Tuning &tuning)
    : m_options(options), m_tuning(tuning), m_retry(new QTimer(this)),
      m_cursorTimer(new QTimer(this)), m_deadline(new QTimer(this)), m_nextRetry(tuning.firstRetry)
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &PublishWorker::connectToBroker);
    m_cursorTimer->setSingleShot(true);
    m_cursorTimer->setInterval(tuning.cursorSaveDelay);
    connect(m_cursorTimer, &QTimer::timeout, this, [this] {
        if (m_queueOk)
            m_queue->saveCursor();
        emitStatus();
    });
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &PublishWorker::goodbye);
    m_status.broker = m_options.brokerText();
}

PublishWorker::~PublishWorker()
{
    dropClient();
}

void PublishWorker::start()
{
    m_status.state = PublishStatus::State::Connecting;
    m_queue = std::make_unique<DiskQueue>(m_options.queueFolder, m_tuning.limits);
    QString why;
    m_queueOk = m_queue->open(&why);
    if (!m_queueOk && m_queue->inUseElsewhere()) {
        // Both would connect under the station's one client id, and the
        // broker would put each off in turn.
        m_refused = true;
        m_status.state = PublishStatus::State::Off;
        emit problem(Problem::QueueInUse,
                     AppTexts::publishStationInUse(m_options.station, m_options.queueFolder));
        emitStatus();
        return;
    }
    if (!m_queueOk)
        emit problem(Problem::Queue, AppTexts::publishQueueFailed(m_options.queueFolder, why));
    emitStatus();
    connectToBroker();
}

void PublishWorker::reading(Quantity quantity, double value)
{
    if (m_finishing)
        return;
    m_latest[static_cast<std::size_t>(quantity)] = value;
    if (!m_connected)
        return;
    if (const auto payload = Topics::payloadNumber(value))
        publishRetained(Topics::quantityTopic(m_options.station, quantity), *payload);
    updateWriteInterest();
}

void PublishWorker::stationState(const QString &level, const QByteArray &payload)
{
    if (m_finishing)
        return;
    m_stationState[level] = payload;
    if (!m_connected)
        return;
    publishRetained(Topics::stationTopic(m_options.station, level), payload);
    updateWriteInterest();
}

void PublishWorker::alarmEvent(qint64 atMs, const QByteArray &json)
{
    if (m_finishing || m_refused)
        return;
    if (m_queueOk && queueState(atMs, Topics::AlarmRecordMark + json)) {
        pump();
    } else if (m_connected) {
        m_conn->publish(Topics::alarmTopic(m_options.station).toUtf8(), json, false);
        ++m_unqueued;
    } else {
        ++m_lost;
    }
    updateWriteInterest();
    emitStatus();
}

void PublishWorker::setAlarmEntities(const QList<Topics::AlarmEntity> &alarms)
{
    if (alarms == m_alarmEntities)
        return;
    QList<Topics::AlarmEntity> gone;
    for (const Topics::AlarmEntity &a : m_alarmEntities) {
        if (!alarms.contains(a))
            gone.append(a);
    }
    m_alarmEntities = alarms;
    if (!m_connected || !m_options.haDiscovery)
        return;
    // An alarm no longer defined leaves Home Assistant too.
    for (const Topics::Message &m : Topics::alarmDiscoveryClears(m_options.station, gone))
        publishRetained(m.topic, m.payload);
    for (const Topics::Message &m : Topics::alarmDiscoveryConfigs(m_options.station, alarms))
        publishRetained(m.topic, m.payload);
    updateWriteInterest();
}

void PublishWorker::cycle(const CycleReadings &cycle)
{
    if (m_finishing || m_refused)
        return;
    const QByteArray json = Topics::stateJson(cycle);
    const qint64 at =
        cycle.at.isValid() ? cycle.at.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    if (m_queueOk && queueState(at, json)) {
        pump();
    } else if (m_connected) {
        // The queue cannot keep it: the broker takes it now, or nobody does.
        m_conn->publish(Topics::stateTopic(m_options.station).toUtf8(), json, false);
        ++m_unqueued;
    } else {
        ++m_lost;
    }
    updateWriteInterest();
    emitStatus();
}

bool PublishWorker::queueState(qint64 atMs, const QByteArray &json)
{
    // Without a connection nothing handed out will be acknowledged; a full
    // disk may then make room with it.
    if (!m_connected)
        m_queue->rewind();
    QString why;
    const bool kept = m_queue->append(atMs, json, &why);
    // Each kind is told once (the Publisher sees to that); a full disk may
    // come and go, a queue that cannot be written to stays so.
    if (m_queue->diskWasFull())
        emit problem(Problem::QueueFull, AppTexts::publishQueueFull(m_options.queueFolder));
    else if (!kept)
        emit problem(Problem::Queue, AppTexts::publishQueueFailed(m_options.queueFolder, why));
    return kept;
}

void PublishWorker::finish(int withinMs)
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_retry->stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_deadline->start(withinMs);
    checkFinished();
}

void PublishWorker::pump()
{
    if (!m_connected || !m_queueOk || m_saidGoodbye)
        return;
    const QByteArray topic = Topics::stateTopic(m_options.station).toUtf8();
    const QByteArray alarmTopic = Topics::alarmTopic(m_options.station).toUtf8();
    while (static_cast<int>(m_inflight.size()) < m_tuning.window) {
        const auto record = m_queue->next();
        if (!record)
            break;
        int mid = 0;
        const bool alarm = record->payload.startsWith(Topics::AlarmRecordMark);
        const QByteArray payload =
            alarm ? record->payload.mid(Topics::AlarmRecordMark.size()) : record->payload;
        if (m_conn->publish(alarm ? alarmTopic : topic, payload, false, &mid) != MOSQ_ERR_SUCCESS) {
            // The connection is going, and finds out so in its next step;
            // the next one sends this again from the queue.
            break;
        }
        m_inflight[mid] = record->seq;
    }
}

void PublishWorker::publishRetained(const QString &topic, const QByteArray &payload)
{
    m_conn->publish(topic.toUtf8(), payload, true);
}

void PublishWorker::publishLatest()
{
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        if (!m_latest[i])
            continue;
        if (const auto payload = Topics::payloadNumber(*m_latest[i]))
            publishRetained(Topics::quantityTopic(m_options.station, static_cast<Quantity>(i)),
                            *payload);
    }
    for (auto it = m_stationState.cbegin(); it != m_stationState.cend(); ++it)
        publishRetained(Topics::stationTopic(m_options.station, it.key()), it.value());
}

void PublishWorker::saveCursorSoon()
{
    if (!m_cursorTimer->isActive())
        m_cursorTimer->start();
}

void PublishWorker::checkFinished()
{
    if (!m_finishing || m_saidGoodbye)
        return;
    const bool allSent = m_inflight.empty() && (!m_queueOk || m_queue->pending() == 0);
    if (!m_conn || (m_connected && allSent))
        goodbye();
}

void PublishWorker::goodbye()
{
    if (m_done)
        return;
    m_deadline->stop();
    if (!m_saidGoodbye && m_connected) {
        m_saidGoodbye = true;
        // A clean end is no failure: the will stays unsent, so say it here.
        publishRetained(Topics::statusTopic(m_options.station), Topics::Offline);
        m_conn->disconnectFromBroker();
        m_conn->flush(); // may come back here through lost()
        if (m_done)
            return;
        if (m_conn) {
            QTimer::singleShot(GoodbyeGrace, this, &PublishWorker::goodbye);
            return;
        }
    }
    m_saidGoodbye = true;
    dropClient();
    m_retry->stop();
    m_cursorTimer->stop();
    if (m_queueOk) {
        m_queue->saveCursor();
        m_queue->sync();
    }
    m_done = true;
    m_status.state = PublishStatus::State::Finished;
    emitStatus();
    emit finished();
}

void PublishWorker::emitStatus()
{
    m_status.queued = m_queueOk ? m_queue->pending() : 0;
    m_status.dropped = (m_queueOk ? m_queue->dropped() : 0) + m_lost;
    m_status.unqueued = m_unqueued;
    emit statusChanged(m_status);
}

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
    m_nextRetry = m_tuning.firstRetry;
    m_status.state = PublishStatus::State::Connected;
    m_status.reason.clear();
    m_status.retryInS = 0;
    publishRetained(Topics::statusTopic(m_options.station), Topics::Online);
    // Listening before the configs go, so an announcement that follows them
    // is heard.
    if (m_options.haDiscovery)
        m_conn->subscribe(Topics::HomeAssistantStatusTopic.toUtf8());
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

void PublishWorker::onLost(int rc, int err)
{
    noteFailure(rc, err);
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
