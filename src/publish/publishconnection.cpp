// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing worker's connection to the broker: connecting (name look-up
// first, TLS when asked), libmosquitto's callbacks and network loop, a lost
// connection, and the retries after it.
#include "publishworker.h"

#include "apptexts.h"
#include "topics.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace {

// err is the errno the caller saved right after the library call. It counts only for
// MOSQ_ERR_ERRNO, where the library's own text would not name the system error.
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

void PublishWorker::connectToBroker()
{
    if (m_finishing || m_client)
        return;
    // A host name is looked up first, away from this thread's event loop, so
    // a slow resolver never holds the queue. Over TLS the library needs the
    // name itself to check the certificate, and looks it up again.
    m_addresses.clear();
    m_addressIndex = 0;
    if (!QHostAddress(m_options.host).isNull()) {
        m_addresses << m_options.host;
        connectTo(m_addresses.first());
        return;
    }
    // The lambda runs later from this thread's event loop, so m_finishing is checked again there:
    // a finish begun during the look-up must not create a client.
    m_lookupId = QHostInfo::lookupHost(m_options.host, this, [this](const QHostInfo &info) {
        m_lookupId = -1;
        if (m_finishing)
            return;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            emit problem(Problem::UnknownHost,
                         AppTexts::publishUnknownHost(m_options.brokerText(), info.errorString()));
            scheduleRetry(info.errorString());
            return;
        }
        if (m_options.tls) {
            m_addresses << m_options.host;
        } else {
            // IPv4 first: a broker set up for "localhost" often listens on
            // 127.0.0.1 alone while the name also gives ::1.
            for (const QHostAddress &a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol)
                    m_addresses << a.toString();
            for (const QHostAddress &a : info.addresses())
                if (a.protocol() != QAbstractSocket::IPv4Protocol)
                    m_addresses << a.toString();
        }
        // The list cannot be empty here: info.addresses() was checked above, and each address goes
        // into exactly one of the two loops.
        connectTo(m_addresses.first());
    });
}

// With two addresses, a failure at index 0 gives 0 + 1 < 2 and tries the second; a failure at
// index 1 gives 2 < 2, which is false, and waits for a retry. connectTo can call back into this,
// but the index only rises until connectToBroker resets it, so the recursion ends with the list.
void PublishWorker::attemptFailed(const QString &reason)
{
    // The name's other addresses before waiting.
    if (!m_finishing && m_addressIndex + 1 < m_addresses.size()) {
        ++m_addressIndex;
        connectTo(m_addresses.at(m_addressIndex));
        return;
    }
    scheduleRetry(reason);
}

// The will, login, TLS settings and callbacks are all in place before the connect call. Success
// here only means the attempt has begun; the broker's answer arrives through drive() and
// afterLoop().
void PublishWorker::connectTo(const QString &address)
{
    const QByteArray id = (QStringLiteral("qev-") + m_options.station).toUtf8();
    // The session is a clean one, so unfinished messages are sent again from the disk queue, not
    // resumed by the broker. The last argument is the self pointer the callbacks cast back.
    m_client = mosquitto_new(id.constData(), true, this);
    if (!m_client) {
        attemptFailed(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(m_client, static_cast<unsigned>(m_tuning.window) +
                                                      QuantityCount * 2 + 4);
    const QByteArray status = Topics::statusTopic(m_options.station).toUtf8();
    // The broker publishes this itself, retained, if the connection ends without a proper
    // disconnect. It replaces the retained Online that afterLoop() sends.
    mosquitto_will_set(m_client, status.constData(), static_cast<int>(Topics::Offline.size()),
                       Topics::Offline.constData(), Qos, true);
    if (!m_options.user.isEmpty()) {
        const QByteArray user = m_options.user.toUtf8();
        const QByteArray password = m_options.password.toUtf8();
        mosquitto_username_pw_set(m_client, user.constData(),
                                  m_options.password.isEmpty() ? nullptr : password.constData());
    }
    // rc carries a failed TLS setup past the connect call into the shared failure branch below.
    int rc = MOSQ_ERR_SUCCESS;
    if (m_options.tls) {
        if (m_options.caFile.isEmpty()) {
            rc = mosquitto_int_option(m_client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray ca = m_options.caFile.toLocal8Bit();
            rc = mosquitto_tls_set(m_client, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    mosquitto_connect_callback_set(m_client, &PublishWorker::onConnect);
    mosquitto_disconnect_callback_set(m_client, &PublishWorker::onDisconnect);
    mosquitto_publish_callback_set(m_client, &PublishWorker::onPublish);
    mosquitto_message_callback_set(m_client, &PublishWorker::onMessage);
    if (rc == MOSQ_ERR_SUCCESS) {
        const QByteArray host = address.toUtf8();
        rc = mosquitto_connect_async(m_client, host.constData(), m_options.port,
                                     m_tuning.keepAliveS);
    }
    const int err = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        const QString why = errorText(rc, err);
        if (isTlsError(rc))
            emit problem(Problem::Tls, AppTexts::publishTlsFailed(m_options.brokerText(), why));
        // The client goes first, because attemptFailed may call connectTo at once, which
        // overwrites m_client.
        dropClient();
        attemptFailed(why);
        return;
    }
    const int fd = mosquitto_socket(m_client);
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PublishWorker::drive);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PublishWorker::drive);
    m_poll->start();
    updateWriteInterest();
}

// Runs inside mosquitto_loop, where destroying the client would pull it from under the library. So
// the code is only noted, and afterLoop() acts on it once the loop has returned.
void PublishWorker::onConnect(mosquitto *, void *self, int rc)
{
    static_cast<PublishWorker *>(self)->m_connack = rc;
}

void PublishWorker::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<PublishWorker *>(self)->m_dropped = true;
}

// m_inflight maps the library's message id to the queue's sequence number. Acknowledgements may
// come out of order: with 5 and 6 out, 6 alone leaves the cursor where it is, and 5 then moves it
// past both.
void PublishWorker::onPublish(mosquitto *, void *self, int mid)
{
    auto *w = static_cast<PublishWorker *>(self);
    const auto it = w->m_inflight.find(mid);
    if (it == w->m_inflight.end())
        return; // a retained value or the status
    if (w->m_queueOk)
        w->m_queue->acknowledge(it->second);
    w->m_inflight.erase(it);
    w->saveCursorSoon();
}

void PublishWorker::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    // Copied by length, as the payload has no terminating zero and the library frees the message
    // after the callback.
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    if (QString::fromUtf8(message->topic) == Topics::HomeAssistantStatusTopic &&
        payload == Topics::Online)
        static_cast<PublishWorker *>(self)->m_homeAssistantOnline = true;
}

void PublishWorker::publishDiscovery()
{
    const QList<Topics::Message> messages = m_options.haDiscovery
                                                ? Topics::discoveryConfigs(m_options.station)
                                                : Topics::discoveryClears(m_options.station);
    for (const Topics::Message &m : messages)
        publishRetained(m.topic, m.payload);
}

void PublishWorker::drive()
{
    if (!m_client)
        return;
    // Select with no wait: whatever the socket has, whatever is due.
    const int rc = mosquitto_loop(m_client, 0, 1);
    afterLoop(rc);
}

// The order matters: the broker's answer, then a loss, then sending. Each path through lost()
// returns at once, since the client is gone by then.
void PublishWorker::afterLoop(int rc)
{
    const int err = errno;
    // Looked at before m_dropped: a broker that refuses also closes the connection, and the
    // refusal is the more useful reason.
    if (m_connack) {
        const int code = *m_connack;
        m_connack.reset();
        if (code == 0) {
            m_connected = true;
            // The delay starts over only once the broker accepts, not when the socket merely
            // connects.
            m_nextRetry = m_tuning.firstRetry;
            m_status.state = PublishStatus::State::Connected;
            m_status.reason.clear();
            m_status.retryInS = 0;
            publishRetained(Topics::statusTopic(m_options.station), Topics::Online);
            // Listening before the configs go, so an announcement that
            // follows them is heard.
            if (m_options.haDiscovery) {
                const QByteArray ha = Topics::HomeAssistantStatusTopic.toUtf8();
                mosquitto_subscribe(m_client, nullptr, ha.constData(), Qos);
            }
            publishDiscovery();
            publishLatest();
            // Ids from the old connection mean nothing now. The queue goes back to its last
            // settled record: if 10, 11 and 12 were out and 10 and 12 acknowledged, both 11 and 12
            // are sent again, so the broker can see duplicates.
            m_inflight.clear();
            if (m_queueOk)
                m_queue->rewind();
            emitStatus();
        } else {
            const QString why = QString::fromUtf8(mosquitto_connack_string(code));
            // In MQTT 3.1.1 these are a bad user name or password, and not authorised.
            if (code == 4 || code == 5)
                emit problem(Problem::Refused, AppTexts::publishLoginRefused(m_options.brokerText(),
                                                                             m_options.user, why));
            lost(why);
            return;
        }
    }
    if (m_dropped || (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) ||
        mosquitto_socket(m_client) < 0) {
        const QString why = rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN
                                ? QStringLiteral("the broker closed the connection")
                                : errorText(rc, err);
        if (isTlsError(rc))
            emit problem(Problem::Tls, AppTexts::publishTlsFailed(m_options.brokerText(), why));
        lost(why);
        return;
    }
    if (m_homeAssistantOnline) {
        m_homeAssistantOnline = false;
        if (m_connected && m_options.haDiscovery)
            publishDiscovery();
    }
    pump();
    // After pump(), which may have left output waiting for the socket.
    updateWriteInterest();
    checkFinished();
}

void PublishWorker::lost(const QString &reason)
{
    // Read before dropClient() clears it. A connection that had worked waits for a retry; one
    // never accepted tries the next address first.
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

// The notifiers go before mosquitto_destroy closes their socket. Calling this with no client is
// harmless, and records still in m_inflight stay unacknowledged in the queue.
void PublishWorker::dropClient()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_poll->stop();
    m_connected = false;
    m_connack.reset();
    m_dropped = false;
    m_homeAssistantOnline = false;
    m_inflight.clear();
    if (m_client) {
        mosquitto_destroy(m_client);
        m_client = nullptr;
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
    // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
    m_status.retryInS = static_cast<int>((m_nextRetry.count() + 999) / 1000);
    m_retry->start(m_nextRetry);
    // Doubled for the next failure, up to the maximum: from 1 s with a limit of 5 s, the waits are
    // 1, 2, 4, 5, 5.
    m_nextRetry = std::min(m_nextRetry * 2, m_tuning.maxRetry);
    emitStatus();
}

// An idle socket is nearly always writable, so a write notifier left on would call drive() without
// pause. It is on only while the library has bytes to send.
void PublishWorker::updateWriteInterest()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_client && mosquitto_want_write(m_client));
}
