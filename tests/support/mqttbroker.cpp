// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttbroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QString program(const QString &name)
{
    QString p = QStandardPaths::findExecutable(name);
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return p;
}

int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

MqttBroker::MqttBroker(std::optional<Login> login) : m_login(std::move(login)) {}

MqttBroker::~MqttBroker()
{
    stop();
}

bool MqttBroker::start()
{
    if (m_port != 0)
        return startOn(m_port);
    // Another process may take the port between the probe and the start.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        if (port != 0 && startOn(port)) {
            m_port = port;
            return true;
        }
    }
    return false;
}

bool MqttBroker::startAt(int port)
{
    if (!startOn(port))
        return false;
    m_port = port;
    return true;
}

bool MqttBroker::startOn(int port)
{
    if (!m_dir.isValid())
        return false;
    const QString conf = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Run as root, the broker would otherwise drop to a user that cannot
    // write to the test's folder.
    const passwd *pw = ::getpwuid(::getuid());
    QByteArray text = "listener " + QByteArray::number(port) + " 127.0.0.1\n";
    if (!m_certFile.isEmpty())
        text += "certfile " + QFile::encodeName(m_certFile) + "\nkeyfile " +
                QFile::encodeName(m_keyFile) + '\n';
    if (pw)
        text += "user " + QByteArray(pw->pw_name) + '\n';
    text += "persistence true\nautosave_interval 1\n";
    text += "persistence_location " + QFile::encodeName(m_dir.path()) + "/\n";
    text +=
        "log_dest file " + QFile::encodeName(m_dir.filePath(QStringLiteral("broker.log"))) + '\n';
    text += "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    text += "connection_messages true\n";
    // Offline persistent sessions keep every message, as a plant broker is set up to.
    text += "max_queued_messages 0\n";
    QList<Login> users = m_users;
    if (m_login)
        users.prepend(*m_login);
    if (!users.isEmpty()) {
        const QString passwd = m_dir.filePath(QStringLiteral("passwd"));
        if (!QFile::exists(passwd)) {
            QFile(passwd).open(QIODevice::WriteOnly);
            for (const Login &login : std::as_const(users)) {
                const int rc =
                    QProcess::execute(program(QStringLiteral("mosquitto_passwd")),
                                      {QStringLiteral("-b"), passwd, login.user, login.password});
                if (rc != 0)
                    return false;
            }
        }
        text += "allow_anonymous false\npassword_file " + QFile::encodeName(passwd) + '\n';
    } else {
        text += "allow_anonymous true\n";
    }
    if (!m_acl.isEmpty()) {
        const QString acl = m_dir.filePath(QStringLiteral("acl"));
        QFile a(acl);
        if (!a.open(QIODevice::WriteOnly | QIODevice::Truncate) || a.write(m_acl) != m_acl.size())
            return false;
        // Each message it denies is logged (at debug level, with the rest),
        // for a test to tell a denial from a message still on its way.
        text += "acl_file " + QFile::encodeName(acl) + "\nlog_type debug\n";
    }
    f.write(text);
    f.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies abruptly takes its broker with it: the kernel ends the
    // broker once the thread that started it is gone.
    const pid_t parent = ::getpid();
    m_process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    m_process.start(program(QStringLiteral("mosquitto")), {QStringLiteral("-c"), conf});
    if (!m_process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (s.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void MqttBroker::setAccess(const QList<Login> &users, const QByteArray &acl)
{
    m_users = users;
    m_acl = acl;
    QFile::remove(m_dir.filePath(QStringLiteral("passwd")));
}

void MqttBroker::setTls(const QString &certFile, const QString &keyFile)
{
    m_certFile = certFile;
    m_keyFile = keyFile;
}

void MqttBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void MqttBroker::pause()
{
    if (m_process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
}

void MqttBroker::resume()
{
    if (m_process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
}

void MqttBroker::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString MqttBroker::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("broker.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
