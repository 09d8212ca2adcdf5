// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetworker.h"

#include "core/connectingsocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// The connection to the broker: the name looked up, each of its addresses
// tried in turn, the certificate checked against the name, and why an
// attempt failed. Reading and writing are fleetworker.cpp's.

// libmosquitto's word for it, the system's for a failed system call, and for
// a TLS failure OpenSSL's reason as the library logged it ("certificate
// verify failed").
QString FleetWorker::failure(int rc, int err)
{
    QString text = rc == MOSQ_ERR_ERRNO && err != 0 ? QString::fromLocal8Bit(std::strerror(err))
                                                    : QString::fromUtf8(mosquitto_strerror(rc));
    if (rc == MOSQ_ERR_TLS && !m_tlsError.isEmpty())
        text += QStringLiteral(" (%1)").arg(m_tlsError);
    m_tlsError.clear();
    return text;
}

void FleetWorker::connectToBroker()
{
    m_addresses.clear();
    m_addressIndex = 0;
    m_failures.clear();
    if (!QHostAddress(m_options.host).isNull()) {
        m_addresses << m_options.host;
        connectTo(m_addresses.first());
        return;
    }
    const auto resolved = [this](const QList<QHostAddress> &addresses, const QString &error) {
        if (addresses.isEmpty()) {
            drop(QStringLiteral("%1: %2").arg(m_options.host, error));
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
    if (m_options.lookUp) {
        const QList<QHostAddress> addresses = m_options.lookUp(m_options.host);
        QTimer::singleShot(0, this, [resolved, addresses] {
            resolved(addresses, QStringLiteral("Host not found"));
        });
        return;
    }
    // Looked up away from this thread's event loop, so a slow resolver never
    // holds the readings back.
    m_lookupId =
        QHostInfo::lookupHost(m_options.host, this, [this, resolved](const QHostInfo &info) {
            m_lookupId = -1;
            resolved(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>(),
                     info.errorString());
        });
}

void FleetWorker::connectTo(const QString &address)
{
    m_connectError = 0;
    m_established = false;
    m_client = mosquitto_new(nullptr, true, this);
    if (!m_client) {
        drop(QStringLiteral("no client"));
        return;
    }
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!m_options.user.isEmpty()) {
        const QByteArray password = m_options.password.toUtf8();
        mosquitto_username_pw_set(m_client, m_options.user.toUtf8().constData(),
                                  password.isEmpty() ? nullptr : password.constData());
    }
    int r = MOSQ_ERR_SUCCESS;
    if (m_options.tls) {
        // The library's own defaults would check the certificate against the
        // address; the context made here has every setting it needs.
        r = makeTlsContext() ? mosquitto_int_option(m_client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0)
                             : MOSQ_ERR_TLS;
        if (r == MOSQ_ERR_SUCCESS)
            r = mosquitto_void_option(m_client, MOSQ_OPT_SSL_CTX, m_tlsContext);
    }
    mosquitto_connect_callback_set(m_client, &FleetWorker::onConnect);
    mosquitto_disconnect_callback_set(m_client, &FleetWorker::onDisconnect);
    mosquitto_message_callback_set(m_client, &FleetWorker::onMessage);
    mosquitto_log_callback_set(m_client, &FleetWorker::onLog);
    if (r == MOSQ_ERR_SUCCESS)
        r = mosquitto_connect_async(m_client, address.toUtf8().constData(), m_options.port,
                                    m_options.keepAliveS);
    int e = errno;
    if (r == MOSQ_ERR_SUCCESS && m_connectError != 0) {
        // Refused before the handshake's first hello (a broker on this
        // machine answers at once): the library would take it for a
        // connection still on its way.
        r = MOSQ_ERR_ERRNO;
        e = m_connectError;
    }
    if (r != MOSQ_ERR_SUCCESS) {
        fail(failure(r, e));
        return;
    }
    const int fd = mosquitto_socket(m_client);
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &FleetWorker::read);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &FleetWorker::write);
    m_misc->start();
}

bool FleetWorker::makeTlsContext()
{
    m_tlsContext = SSL_CTX_new(TLS_client_method());
    if (!m_tlsContext) {
        m_tlsError = QStringLiteral("no TLS context");
        return false;
    }
    SSL_CTX_set_min_proto_version(m_tlsContext, TLS1_2_VERSION);
    SSL_CTX_set_mode(m_tlsContext, SSL_MODE_RELEASE_BUFFERS);
    const QByteArray caFile = m_options.caFile.toLocal8Bit();
    const bool loaded =
        caFile.isEmpty()
            ? SSL_CTX_set_default_verify_paths(m_tlsContext) == 1
            : SSL_CTX_load_verify_locations(m_tlsContext, caFile.constData(), nullptr) == 1;
    if (!loaded) {
        m_tlsError = caFile.isEmpty()
                         ? QStringLiteral("the system's CA store cannot be read")
                         : QStringLiteral("the CA file %1 cannot be read").arg(m_options.caFile);
        return false;
    }
    SSL_CTX_set_verify(m_tlsContext, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(m_tlsContext);
    // An address given as such is checked as one; a name goes out as the
    // server name (SNI) and is what the certificate must carry.
    const QByteArray host = m_options.host.toUtf8();
    m_sniName = QHostAddress(m_options.host).isNull();
    if (m_sniName) {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.constData(), static_cast<std::size_t>(host.size()));
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.constData());
    }
    SSL_CTX_set_app_data(m_tlsContext, this);
    SSL_CTX_set_info_callback(m_tlsContext, &FleetWorker::onTlsState);
    return true;
}

void FleetWorker::onTlsState(const SSL *ssl, int where, int)
{
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    // The library names the address it connected to as the server; the
    // broker is to hear the name asked for, before the first hello goes out.
    auto *w = static_cast<FleetWorker *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    auto *s = const_cast<SSL *>(ssl);
    if (w && w->m_connectError == 0)
        w->m_connectError = ConnectingSocket::takeError(SSL_get_fd(ssl));
    if (w && w->m_sniName)
        SSL_set_tlsext_host_name(s, w->m_options.host.toUtf8().constData());
    else
        SSL_set_tlsext_host_name(s, nullptr);
}

bool FleetWorker::stillConnecting()
{
    if (!m_client)
        return false;
    if (!m_options.tls || m_established)
        return true;
    const int fd = mosquitto_socket(m_client);
    if (m_connectError == 0)
        m_connectError = ConnectingSocket::takeError(fd);
    if (m_connectError != 0 || ConnectingSocket::closed(fd)) {
        fail(m_connectError != 0 ? QString::fromLocal8Bit(std::strerror(m_connectError))
                                 : QStringLiteral("the connection was lost"));
        return false;
    }
    m_established = ConnectingSocket::connected(fd);
    return true;
}

void FleetWorker::fail(const QString &why)
{
    if (m_connected) {
        // A connection that was up: the next round looks the name up again.
        drop(why);
        return;
    }
    const QString address = m_addresses.value(m_addressIndex);
    m_failures << (address.isEmpty() || address == m_options.host
                       ? why
                       : QStringLiteral("%1 at %2").arg(why, address));
    // The name's other addresses before waiting; the round's reasons told once.
    if (m_addressIndex + 1 < m_addresses.size()) {
        closeClient();
        ++m_addressIndex;
        connectTo(m_addresses.at(m_addressIndex));
        return;
    }
    drop(m_failures.join(QStringLiteral("; ")));
}

void FleetWorker::closeClient()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_misc->stop();
    if (m_client) {
        mosquitto_destroy(m_client);
        m_client = nullptr;
    }
    if (m_tlsContext) {
        SSL_CTX_free(m_tlsContext);
        m_tlsContext = nullptr;
    }
    m_connected = false;
    m_lost = false;
    m_connack = false;
    m_tlsError.clear();
}

void FleetWorker::drop(const QString &why)
{
    closeClient();
    m_failures.clear();
    emit connectionChanged(false, why);
    m_retry->start();
}
