// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerconnection.h"

#include "core/connectingsocket.h"

#include <QHostAddress>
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
    m_connectError = 0;
    m_established = false;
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
        // The library's own defaults would check the certificate against the
        // address; the context made here has every setting it needs.
        r = makeTlsContext(setup)
                ? mosquitto_int_option(m_client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0)
                : MOSQ_ERR_TLS;
        if (r == MOSQ_ERR_SUCCESS)
            r = mosquitto_void_option(m_client, MOSQ_OPT_SSL_CTX, m_tlsContext);
    }
    mosquitto_connect_callback_set(m_client, &BrokerConnection::onConnect);
    mosquitto_disconnect_callback_set(m_client, &BrokerConnection::onDisconnect);
    mosquitto_publish_callback_set(m_client, &BrokerConnection::onPublish);
    mosquitto_message_callback_set(m_client, &BrokerConnection::onMessage);
    mosquitto_log_callback_set(m_client, &BrokerConnection::onLog);
    if (r == MOSQ_ERR_SUCCESS)
        r = mosquitto_connect_async(m_client, setup.address.constData(), setup.port,
                                    setup.keepAliveS);
    int e = errno;
    if (r == MOSQ_ERR_SUCCESS && m_connectError != 0) {
        // Refused before the handshake's first hello (a broker on this
        // machine answers at once): the library would take it for a
        // connection still on its way.
        r = MOSQ_ERR_ERRNO;
        e = m_connectError;
    }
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
    if (m_tlsContext) {
        SSL_CTX_free(m_tlsContext);
        m_tlsContext = nullptr;
    }
}

bool BrokerConnection::makeTlsContext(const Setup &setup)
{
    m_tlsContext = SSL_CTX_new(TLS_client_method());
    if (!m_tlsContext) {
        m_tlsFailure = QStringLiteral("no TLS context");
        return false;
    }
    SSL_CTX_set_min_proto_version(m_tlsContext, TLS1_2_VERSION);
    SSL_CTX_set_mode(m_tlsContext, SSL_MODE_RELEASE_BUFFERS);
    const bool loaded =
        setup.caFile.isEmpty()
            ? SSL_CTX_set_default_verify_paths(m_tlsContext) == 1
            : SSL_CTX_load_verify_locations(m_tlsContext, setup.caFile.constData(), nullptr) == 1;
    if (!loaded) {
        m_tlsFailure = setup.caFile.isEmpty()
                           ? QStringLiteral("the system's CA store cannot be read")
                           : QStringLiteral("the CA file %1 cannot be read")
                                 .arg(QString::fromLocal8Bit(setup.caFile));
        return false;
    }
    SSL_CTX_set_verify(m_tlsContext, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(m_tlsContext);
    // An address given as such is checked as one; a name goes out as the
    // server name (SNI) and is what the certificate must carry.
    m_sniName = QHostAddress(QString::fromUtf8(setup.host)).isNull();
    if (m_sniName) {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, setup.host.constData(),
                                    static_cast<std::size_t>(setup.host.size()));
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(param, setup.host.constData());
    }
    SSL_CTX_set_app_data(m_tlsContext, this);
    SSL_CTX_set_info_callback(m_tlsContext, &BrokerConnection::onTlsState);
    return true;
}

void BrokerConnection::onTlsState(const SSL *ssl, int where, int)
{
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    // The library names the address it connected to as the server; the
    // broker is to hear the name asked for, before the first hello goes out.
    auto *c = static_cast<BrokerConnection *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    auto *s = const_cast<SSL *>(ssl);
    if (c && c->m_connectError == 0)
        c->m_connectError = ConnectingSocket::takeError(SSL_get_fd(ssl));
    if (c && c->m_sniName)
        SSL_set_tlsext_host_name(s, c->m_host.constData());
    else
        SSL_set_tlsext_host_name(s, nullptr);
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

void BrokerConnection::onLog(mosquitto *client, void *self, int level, const char *text)
{
    auto *c = static_cast<BrokerConnection *>(self);
    if (level != MOSQ_LOG_ERR || !c->m_tls || !c->m_tlsFailure.isEmpty())
        return;
    // The library logs OpenSSL's errors while the handshake's state still
    // exists: the certificate check's own verdict says most.
    if (const auto *ssl = static_cast<const SSL *>(mosquitto_ssl_get(client))) {
        const long verdict = SSL_get_verify_result(ssl);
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
    if (m_tls && !m_established) {
        // Over TLS the library takes a failed connect for one still on its
        // way, and tries its handshake on the dead socket until the
        // keep-alive runs out: the socket itself says why it failed, before
        // the library's next write takes that away.
        const int fd = mosquitto_socket(m_client);
        if (m_connectError == 0)
            m_connectError = ConnectingSocket::takeError(fd);
        if (m_connectError != 0 || ConnectingSocket::closed(fd)) {
            emit lost(m_connectError != 0 ? MOSQ_ERR_ERRNO : MOSQ_ERR_CONN_LOST, m_connectError);
            return;
        }
        m_established = ConnectingSocket::connected(fd);
    }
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
