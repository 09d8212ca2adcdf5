// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerconnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <mosquitto.h>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// How often the client's housekeeping runs (keep-alive, retries of
// unacknowledged messages).
constexpr std::chrono::milliseconds MiscInterval{200};

} // namespace

BrokerConnection::BrokerConnection(QObject *parent) : QObject(parent), m_misc(new QTimer(this))
{
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
    m_misc->setInterval(MiscInterval);
    connect(m_misc, &QTimer::timeout, this, [this] { drive(Step::Misc); });
}

BrokerConnection::~BrokerConnection()
{
    close();
}

bool BrokerConnection::open(const Setup &setup, int *rc, int *err)
{
    close();
    m_tls = setup.tls;
    m_loginAnswered = false;
    m_qos = setup.qos;
    m_host = setup.host;
    m_tlsFailure.clear();
    m_client = mosquitto_new(setup.clientId.constData(), true, this);
    if (!m_client) {
        *rc = MOSQ_ERR_ERRNO;
        *err = errno;
        return false;
    }
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(m_client, setup.maxInflight);
    mosquitto_will_set(m_client, setup.willTopic.constData(),
                       static_cast<int>(setup.willPayload.size()), setup.willPayload.constData(),
                       setup.qos, true);
    if (!setup.user.isEmpty())
        mosquitto_username_pw_set(m_client, setup.user.constData(),
                                  setup.password.isEmpty() ? nullptr : setup.password.constData());
    int r = MOSQ_ERR_SUCCESS;
    if (setup.tls) {
        if (setup.caFile.isEmpty())
            r = mosquitto_int_option(m_client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            r = mosquitto_tls_set(m_client, setup.caFile.constData(), nullptr, nullptr, nullptr,
                                  nullptr);
    }
    mosquitto_connect_callback_set(m_client, &BrokerConnection::onConnect);
    mosquitto_disconnect_callback_set(m_client, &BrokerConnection::onDisconnect);
    mosquitto_publish_callback_set(m_client, &BrokerConnection::onPublish);
    mosquitto_message_callback_set(m_client, &BrokerConnection::onMessage);
    mosquitto_log_callback_set(m_client, &BrokerConnection::onLog);
    if (r == MOSQ_ERR_SUCCESS)
        r = mosquitto_connect_async(m_client, setup.host.constData(), setup.port, setup.keepAliveS);
    const int e = errno;
    if (r != MOSQ_ERR_SUCCESS) {
        close();
        *rc = r;
        *err = e;
        return false;
    }
    const int fd = mosquitto_socket(m_client);
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { drive(Step::Read); });
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { drive(Step::Write); });
    m_misc->start();
    updateWriteInterest();
    return true;
}

void BrokerConnection::close()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_misc->stop();
    m_connack.reset();
    m_dropped = false;
    m_acknowledged.clear();
    m_messages.clear();
    if (m_client) {
        mosquitto_destroy(m_client);
        m_client = nullptr;
    }
}

int BrokerConnection::publish(const QByteArray &topic, const QByteArray &payload, bool retain,
                              int *mid)
{
    if (!m_client)
        return MOSQ_ERR_NO_CONN;
    const int rc =
        mosquitto_publish(m_client, mid, topic.constData(), static_cast<int>(payload.size()),
                          payload.constData(), m_qos, retain);
    updateWriteInterest();
    return rc;
}

int BrokerConnection::subscribe(const QByteArray &pattern)
{
    if (!m_client)
        return MOSQ_ERR_NO_CONN;
    const int rc = mosquitto_subscribe(m_client, nullptr, pattern.constData(), m_qos);
    updateWriteInterest();
    return rc;
}

void BrokerConnection::disconnectFromBroker()
{
    if (m_client)
        mosquitto_disconnect(m_client);
    updateWriteInterest();
}

void BrokerConnection::flush()
{
    drive(Step::Write);
}

void BrokerConnection::updateWriteInterest()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_client && mosquitto_want_write(m_client));
}

void BrokerConnection::onConnect(mosquitto *, void *self, int rc)
{
    static_cast<BrokerConnection *>(self)->m_connack = rc;
}

void BrokerConnection::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<BrokerConnection *>(self)->m_dropped = true;
}

void BrokerConnection::onPublish(mosquitto *, void *self, int mid)
{
    static_cast<BrokerConnection *>(self)->m_acknowledged << mid;
}

void BrokerConnection::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    static_cast<BrokerConnection *>(self)->m_messages
        << qMakePair(QByteArray(message->topic),
                     QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
}

bool BrokerConnection::nameMatches(const ssl_st *ssl) const
{
    STACK_OF(X509) *chain = SSL_get_peer_cert_chain(ssl);
    if (!chain || sk_X509_num(chain) < 1)
        return true; // nothing to tell by
    X509 *leaf = sk_X509_value(chain, 0);
    return X509_check_host(leaf, m_host.constData(), static_cast<std::size_t>(m_host.size()), 0,
                           nullptr) == 1 ||
           X509_check_ip_asc(leaf, m_host.constData(), 0) == 1;
}

void BrokerConnection::onLog(mosquitto *client, void *self, int level, const char *text)
{
    auto *c = static_cast<BrokerConnection *>(self);
    if (level != MOSQ_LOG_ERR || !c->m_tls || !c->m_tlsFailure.isEmpty())
        return;
    // The library logs OpenSSL's errors while the handshake's state still
    // exists: the certificate check's own verdict says most.
    if (const auto *ssl = static_cast<const SSL *>(mosquitto_ssl_get(client))) {
        long verdict = SSL_get_verify_result(ssl);
        // libmosquitto checks the name itself and fails without saying so.
        if (verdict == X509_V_ERR_UNSPECIFIED && !c->nameMatches(ssl))
            verdict = X509_V_ERR_HOSTNAME_MISMATCH;
        if (verdict != X509_V_OK) {
            c->m_tlsFailure = QString::fromUtf8(X509_verify_cert_error_string(verdict));
            return;
        }
    }
    // Else OpenSSL's reason: "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number".
    const QString line = QString::fromUtf8(text);
    if (!line.startsWith(QLatin1String("OpenSSL Error")))
        return;
    const qsizetype colons = line.lastIndexOf(QLatin1String("::"));
    const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
    c->m_tlsFailure = colons >= 0 ? line.mid(colons + 2) : line.mid(colon + 1).trimmed();
}

void BrokerConnection::drive(Step step)
{
    if (!m_client)
        return;
    int rc = MOSQ_ERR_SUCCESS;
    if (m_tls && !m_loginAnswered && step != Step::Misc) {
        // The TLS handshake's progress lives inside the library, out of
        // reach of its read and write steps: until the broker has answered
        // the login, its own loop (with no wait) moves it on.
        rc = mosquitto_loop(m_client, 0, 1);
    } else {
        switch (step) {
        case Step::Read: {
            rc = mosquitto_loop_read(m_client, 1);
            // TLS may have decrypted more than one packet from what the
            // socket had; the socket will not say so again.
            const auto *ssl =
                m_tls ? static_cast<const SSL *>(mosquitto_ssl_get(m_client)) : nullptr;
            while (rc == MOSQ_ERR_SUCCESS && ssl && SSL_pending(ssl) > 0 &&
                   mosquitto_socket(m_client) >= 0) {
                rc = mosquitto_loop_read(m_client, 1);
                ssl = static_cast<const SSL *>(mosquitto_ssl_get(m_client));
            }
            break;
        }
        case Step::Write:
            rc = mosquitto_loop_write(m_client, 1);
            break;
        case Step::Misc:
            rc = mosquitto_loop_misc(m_client);
            break;
        }
    }
    const int err = errno;
    if (m_connack) {
        const int code = *m_connack;
        m_connack.reset();
        m_loginAnswered = true;
        emit connected(code);
        if (!m_client)
            return;
    }
    while (!m_acknowledged.isEmpty()) {
        emit published(m_acknowledged.takeFirst());
        if (!m_client)
            return;
    }
    while (!m_messages.isEmpty()) {
        const auto m = m_messages.takeFirst();
        emit message(m.first, m.second);
        if (!m_client)
            return;
    }
    if (m_dropped || (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) ||
        mosquitto_socket(m_client) < 0) {
        m_dropped = false;
        emit lost(rc, err);
        return;
    }
    updateWriteInterest();
    emit serviced();
}
