// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet logs in as publishing does: over TLS, the broker's certificate
// checked against the CA file and the name asked for, with a user and its
// password; a refused login or certificate leaves it unconnected, saying
// why, and hearing nothing.
#include "core/clock.h"
#include "fleet/fleetservice.h"
#include "mqttbroker.h"

#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>

namespace {
constexpr int Patience = 30000;
const QString User = QStringLiteral("supervisor");
const QString Password = QStringLiteral("Fleet-Pass-7");
// The installer's host file: "::1 localhost" as well as "127.0.0.1 localhost",
// while the test's broker listens on 127.0.0.1 alone.
const QStringList Ipv6First = {QStringLiteral("::1"), QStringLiteral("127.0.0.1")};
// Longer than any wait here: a refused address is left at once, not when
// the keep-alive runs out.
constexpr int LongKeepAliveS = 90;

// Options for the broker at host:port over TLS; addresses, when given, are
// what the name resolves to, and asked counts the look-ups.
FleetOptions tlsOptions(const QString &host, int port, const QStringList &addresses,
                        const std::shared_ptr<std::atomic<int>> &asked)
{
    FleetOptions options;
    options.host = host;
    options.port = port;
    options.tls = true;
    options.user = User;
    options.brokerText = QStringLiteral("mqtts://%1:%2").arg(host).arg(port);
    options.keepAliveS = LongKeepAliveS;
    if (!addresses.isEmpty())
        options.lookUp = [host, addresses, asked](const QString &name) {
            ++*asked;
            QList<QHostAddress> out;
            if (name == host)
                for (const QString &a : addresses)
                    out << QHostAddress(a);
            return out;
        };
    return options;
}
} // namespace

class TestFleetLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void login_data();
    void login();
    void refused();

private:
    bool makeCertificates();
    QString cert(const QString &file) const { return m_certs.filePath(file); }

    QTemporaryDir m_certs;
    QTemporaryDir m_station;
    std::unique_ptr<MqttBroker> m_broker;
    QProcess m_qev;
};

bool TestFleetLogin::makeCertificates()
{
    const auto openssl = [this](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(m_certs.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(args.join(' ')), p.readAll().constData());
            return false;
        }
        return true;
    };
    const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    const auto authority = [&](const QString &name) {
        return openssl(QStringList{"req", "-x509"} + key +
                       QStringList{"-keyout", name + ".key", "-out", name + ".crt", "-subj",
                                   "/CN=" + name, "-days", "30"});
    };
    QFile ext(cert(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=DNS:localhost\n");
    ext.close();
    return authority(QStringLiteral("ca")) && authority(QStringLiteral("other")) &&
           openssl(QStringList{"req"} + key +
                   QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                               "/CN=localhost"}) &&
           openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.crt", "-days", "30", "-extfile",
                    "server.ext"});
}

void TestFleetLogin::initTestCase()
{
    QVERIFY(makeCertificates());
    m_broker = std::make_unique<MqttBroker>(MqttBroker::Login{User, Password});
    m_broker->setTls(cert(QStringLiteral("server.crt")), cert(QStringLiteral("server.key")));
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
    // A real station publishing through the same login.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *folder : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString path = m_station.filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(folder), path);
    }
    env.remove(QStringLiteral("QEV_COMM1"));
    env.insert(QStringLiteral("QEV_MQTT_PASSWORD"), Password);
    m_qev.setProcessEnvironment(env);
    m_qev.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies takes its station with it.
    m_qev.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_qev.start(QStringLiteral(QEV_PATH),
                {"--demo", "--station", "secure1", "--mqtt",
                 QStringLiteral("mqtts://localhost:%1").arg(m_broker->port()), "--mqtt-user", User,
                 "--mqtt-ca", cert(QStringLiteral("ca.crt"))});
    QVERIFY(m_qev.waitForStarted(Patience));
}

void TestFleetLogin::cleanupTestCase()
{
    if (m_qev.state() != QProcess::NotRunning) {
        m_qev.terminate();
        if (!m_qev.waitForFinished(10000))
            m_qev.kill();
        m_qev.waitForFinished(5000);
    }
    m_broker.reset();
}

void TestFleetLogin::login_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("addresses"); // the resolver's; empty: the system's
    QTest::newRow("accepted") << "localhost"
                              << "ca.crt" << Password << true << QString() << QStringList();
    QTest::newRow("accepted, ::1 first") << "localhost"
                                         << "ca.crt" << Password << true << QString() << Ipv6First;
    QTest::newRow("wrong password") << "localhost"
                                    << "ca.crt"
                                    << "Wrong-Pass-1" << false << "not authorised" << QStringList();
    QTest::newRow("another authority")
        << "localhost"
        << "other.crt" << Password << false << "certificate verify failed" << QStringList();
    // Past the refusing address, the certificate is checked as strictly.
    QTest::newRow("another authority, ::1 first")
        << "localhost"
        << "other.crt" << Password << false << "certificate verify failed" << Ipv6First;
    // A name the certificate does not carry, at the broker's own address.
    QTest::newRow("another name, resolved")
        << "broker.invalid"
        << "ca.crt" << Password << false << "certificate verify failed"
        << QStringList{QStringLiteral("127.0.0.1")};
    // The certificate names localhost, not the address.
    QTest::newRow("another name") << "127.0.0.1"
                                  << "ca.crt" << Password << false << "certificate verify failed"
                                  << QStringList();
}

void TestFleetLogin::login()
{
    QFETCH(QString, host);
    QFETCH(QString, ca);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QStringList, addresses);
    SystemClock clock;
    const auto asked = std::make_shared<std::atomic<int>>(0);
    FleetOptions options = tlsOptions(host, m_broker->port(), addresses, asked);
    options.caFile = cert(ca);
    options.password = password;
    FleetService service(options, clock);
    QSignalSpy told(&service, &FleetService::connectionChanged);
    service.start();
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(service.snapshot(QStringLiteral("secure1")) &&
                                     service.snapshot(QStringLiteral("secure1"))->readings[0].value,
                                 Patience);
        QVERIFY(service.connected());
        // Through the name's addresses, not the library's own look-up.
        QCOMPARE(*asked > 0, !addresses.isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), Patience);
    QCOMPARE(told.first().at(0).toBool(), false);
    const QString why = told.first().at(1).toString();
    QVERIFY(!why.isEmpty());
    QFETCH(QString, reason);
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY(!why.contains(password));
    // It tries again, and never hears a station.
    QTRY_VERIFY_WITH_TIMEOUT(told.size() >= 2, Patience);
    QVERIFY(!service.connected());
    QVERIFY(service.stations().isEmpty());
}

void TestFleetLogin::refused()
{
    // A port nothing listens on any more.
    MqttBroker gone;
    QVERIFY(gone.start());
    gone.stop();
    SystemClock clock;
    const auto asked = std::make_shared<std::atomic<int>>(0);
    FleetOptions options = tlsOptions(QStringLiteral("localhost"), gone.port(), Ipv6First, asked);
    options.caFile = cert(QStringLiteral("ca.crt"));
    options.password = Password;
    FleetService service(options, clock);
    QSignalSpy told(&service, &FleetService::connectionChanged);
    service.start();
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), Patience);
    QCOMPARE(told.first().at(0).toBool(), false);
    // Each address's refusal, in the system's words, told once for the round.
    const QString why = told.first().at(1).toString();
    const QString refused = QString::fromLocal8Bit(std::strerror(ECONNREFUSED));
    QVERIFY2(why.contains(refused + QStringLiteral(" at ::1")), qPrintable(why));
    QVERIFY2(why.contains(refused + QStringLiteral(" at 127.0.0.1")), qPrintable(why));
    QVERIFY(*asked > 0);
    QVERIFY(!service.connected());
}

QTEST_MAIN(TestFleetLogin)
#include "tst_fleetlogin.moc"
