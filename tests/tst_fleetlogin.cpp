// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet logs in as publishing does: over TLS, the broker's certificate
// checked against the CA file and the name asked for, with a user and its
// password; a refused login or certificate leaves it unconnected, saying
// why, and hearing nothing.
#include "core/clock.h"
#include "fleet/fleetservice.h"
#include "mqttbroker.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

namespace {
constexpr int Patience = 30000;
const QString User = QStringLiteral("supervisor");
const QString Password = QStringLiteral("Fleet-Pass-7");
} // namespace

class TestFleetLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void login_data();
    void login();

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
    QTest::newRow("accepted") << "localhost"
                              << "ca.crt" << Password << true << QString();
    QTest::newRow("wrong password") << "localhost"
                                    << "ca.crt"
                                    << "Wrong-Pass-1" << false << "not authorised";
    QTest::newRow("another authority")
        << "localhost"
        << "other.crt" << Password << false << "certificate verify failed";
    // The certificate names localhost, not the address.
    QTest::newRow("another name") << "127.0.0.1"
                                  << "ca.crt" << Password << false << "certificate verify failed";
}

void TestFleetLogin::login()
{
    QFETCH(QString, host);
    QFETCH(QString, ca);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    SystemClock clock;
    FleetOptions options;
    options.host = host;
    options.port = m_broker->port();
    options.tls = true;
    options.caFile = cert(ca);
    options.user = User;
    options.password = password;
    options.brokerText = QStringLiteral("mqtts://%1:%2").arg(host).arg(m_broker->port());
    FleetService service(options, clock);
    QSignalSpy told(&service, &FleetService::connectionChanged);
    service.start();
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(service.snapshot(QStringLiteral("secure1")) &&
                                     service.snapshot(QStringLiteral("secure1"))->readings[0].value,
                                 Patience);
        QVERIFY(service.connected());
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

QTEST_MAIN(TestFleetLogin)
#include "tst_fleetlogin.moc"
