// SPDX-License-Identifier: GPL-3.0-or-later
// The test broker goes with the test process that started it, also when that
// process is killed and nothing of its own can run: no mosquitto is left
// behind to hold a port and a folder.
#include "mqttbroker.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Running, and not only a process that has ended and waits to be reaped.
bool running(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("State:"))
            return !line.contains("zombie") && !line.contains("dead");
    return true;
}

// The child's part: a broker of its own, its pid on standard output, then
// waiting to be killed.
int holdBroker(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MqttBroker broker;
    if (!broker.start())
        return 1;
    std::printf("%lld\n", static_cast<long long>(broker.processId()));
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestBrokerFixture : public QObject
{
    Q_OBJECT
private slots:
    void brokerGoesWithAKilledTest();
};

void TestBrokerFixture::brokerGoesWithAKilledTest()
{
    // The killed holder cannot remove its broker's folder: it lies in this
    // test's, which goes with the test.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-broker")});
    QVERIFY(holder.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() == QProcess::NotRunning, 30000);
    const qint64 broker = holder.readLine().trimmed().toLongLong();
    QVERIFY2(broker > 0, holder.readAllStandardError().constData());
    QVERIFY(running(broker));
    // Should it be left, it goes with this test at least.
    const struct Leftover
    {
        qint64 pid;
        ~Leftover()
        {
            if (running(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    } leftover{broker};
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!running(broker), 20000);
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--hold-broker") == 0)
        return holdBroker(argc, argv);
    QCoreApplication app(argc, argv);
    TestBrokerFixture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_brokerfixture.moc"
