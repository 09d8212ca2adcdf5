// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// A real mosquitto broker of the test's own: on 127.0.0.1 at a port that was
// free, its configuration, password file and persistence in a temporary
// folder. Stopping and starting it again keeps the port and what it
// persisted, as a broker restarted by its operator would.
class MqttBroker
{
public:
    struct Login
    {
        QString user;
        QString password;
    };
    // With a login, only that user gets in.
    explicit MqttBroker(std::optional<Login> login = std::nullopt);
    ~MqttBroker();

    // Starts and waits until it takes connections.
    bool start();
    // The same on a port of the test's choosing (a program's default one).
    bool startAt(int port);
    // Ends it as its operator would (SIGTERM): clients see the connection close.
    void stop();
    // Holds it (SIGSTOP): connections stay open, nothing is read or acknowledged.
    void pause();
    void resume();
    // Ends it at once (SIGKILL): what it held unread is lost with it; what it
    // persisted (every second) is there when it starts again.
    void kill();
    // Takes only TLS connections, with this certificate and key (PEM files),
    // from the next start on.
    void setTls(const QString &certFile, const QString &keyFile);
    // From the next start only these users get in (their password file made
    // with mosquitto_passwd), each with the rights acl (an acl_file's text)
    // gives them. Its log then tells each message denied ("Denied PUBLISH
    // from <client id>").
    void setAccess(const QList<Login> &users, const QByteArray &acl);
    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }
    // Where it saves its sessions and retained messages (every second).
    QString persistenceFile() const { return m_dir.filePath(QStringLiteral("mosquitto.db")); }
    // What it logged, for a failing test's message.
    QString log() const;

private:
    bool startOn(int port);

    std::optional<Login> m_login;
    QList<Login> m_users;
    QByteArray m_acl;
    QString m_certFile;
    QString m_keyFile;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
