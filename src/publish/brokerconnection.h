// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct ssl_st;
struct ssl_ctx_st;

// One attempt's connection to the broker: the libmosquitto client and the
// socket it opens, driven from this thread's event loop along the library's
// own seam (a readable socket reads, a writable one writes, a timer does the
// housekeeping). It decides nothing: the worker asks it to publish, and hears
// back by signals, each given after the library's call has returned, so a
// handler may close the connection.
class BrokerConnection : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        QByteArray clientId;
        QByteArray address; // the one address this attempt connects to
        QByteArray host;    // the name asked for: over TLS, the one the certificate carries
        int port = 1883;
        int keepAliveS = 20;
        unsigned maxInflight = 20;
        QByteArray user; // empty: no login
        QByteArray password;
        bool tls = false;
        QByteArray caFile; // empty: the system's CA store
        QByteArray willTopic;
        QByteArray willPayload;
        int qos = 1;
    };

    explicit BrokerConnection(QObject *parent = nullptr);
    ~BrokerConnection() override;

    // Starts connecting. False, with libmosquitto's code and errno, when the
    // attempt cannot even start (a bad CA file, a refused connect()).
    bool open(const Setup &setup, int *rc, int *err);
    // Gives up the client and its socket at once; no signal follows.
    void close();
    bool isOpen() const { return m_client != nullptr; }

    // libmosquitto's return code; mid (may be null) names the message in published().
    int publish(const QByteArray &topic, const QByteArray &payload, bool retain,
                int *mid = nullptr);
    int subscribe(const QByteArray &pattern);
    // The clean end: the DISCONNECT goes out, then lost() follows.
    void disconnectFromBroker();
    // Writes what is waiting now rather than when the socket says so.
    void flush();
    void updateWriteInterest();
    // Why the TLS handshake failed, as OpenSSL put it ("certificate has
    // expired", "hostname mismatch", ...); empty when it did not, or did
    // not say.
    QString tlsFailure() const { return m_tlsFailure; }

signals:
    // The broker's answer to the login: 0 accepted, else the CONNACK code.
    void connected(int code);
    // The broker has the message with this id (QoS 1 acknowledged).
    void published(int mid);
    // A message on a subscribed topic.
    void message(const QByteArray &topic, const QByteArray &payload);
    // The connection is gone (rc and errno of the step that found it, or
    // success when the broker or we closed it); close() the object now.
    void lost(int rc, int err);
    // One step of the loop is done and the connection lives: a moment to send more.
    void serviced();

private:
    enum class Step
    {
        Read,
        Write,
        Misc,
    };
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onMessage(mosquitto *, void *self, const struct mosquitto_message *message);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    void drive(Step step);
    // Our own TLS context: it checks the certificate against the name asked
    // for, while the library only knows the address it connects to.
    bool makeTlsContext(const Setup &setup);
    static void onTlsState(const ssl_st *ssl, int where, int ret);

    mosquitto *m_client = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_misc = nullptr;
    bool m_tls = false;
    bool m_loginAnswered = false;
    int m_qos = 1;
    QByteArray m_host;
    ssl_ctx_st *m_tlsContext = nullptr;
    bool m_sniName = false; // the host asked for is a name, not an address
    QString m_tlsFailure;
    int m_connectError = 0;     // why the connect failed, once the socket said so
    bool m_established = false; // the connect went through (TLS only)

    // Gathered by the callbacks inside a library call, told after it.
    std::optional<int> m_connack;
    bool m_dropped = false;
    QList<int> m_acknowledged;
    QList<QPair<QByteArray, QByteArray>> m_messages;
};
