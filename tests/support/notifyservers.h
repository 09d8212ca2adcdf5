// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A test CA of the test's own and a server certificate it signed for
// 127.0.0.1 and localhost, made with openssl in a temporary folder.
struct TestCa
{
    TestCa();
    bool ok = false;
    QTemporaryDir dir;
    QString caFile, certFile, keyFile;
};

// A mail as the server saved it, taken apart.
struct ReceivedMail
{
    QMap<QString, QString> headers; // lower-case names, encoded words decoded
    QString envelopeTo;
    QString text;
    QString attachmentName;
    QByteArray attachment;
};

// A loopback server the test starts (a Python script under tests/support),
// on a port that was free, kept across a restart; ended with the test.
class ScriptServer
{
public:
    explicit ScriptServer(QString script) : m_script(std::move(script)) {}
    ~ScriptServer() { stop(); }
    bool start(const QStringList &extra = {});
    void stop();
    int port() const { return m_port; }
    QString folder() const { return m_dir.path(); }
    // The files it saved, oldest first.
    QStringList saved(const QString &suffix) const;

private:
    QString m_script;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

class SmtpServer : public ScriptServer
{
public:
    explicit SmtpServer(const TestCa &ca);
    // implicit: TLS from the first byte (465's way); else STARTTLS.
    bool start(bool implicit = false, const QString &password = QStringLiteral("secret"));
    QString url(bool implicit = false) const;
    QList<ReceivedMail> mails() const;
    QStringList logins() const; // "PLAIN ok", "LOGIN denied"

private:
    const TestCa &m_ca;
};

class HttpReceiver : public ScriptServer
{
public:
    HttpReceiver();
    bool start() { return ScriptServer::start(); }
    QString url(const QString &path) const;
    void answerWith(int status);
    QList<QJsonObject> requests() const;
};
