// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing against a real mosquitto on a free loopback port, with the polling
// reading the module simulator: logins the broker accepts or refuses, the
// host names that reach it, and what a failed TLS handshake tells.
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/diskqueue.h"
#include "publish/topics.h"
#include "publishrig.h"
#include "queuefolder.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

// Runs a Publisher against a broker started afresh for each row and watches two things: the status
// it reports and the messages it hands to the scripted dialogs. initTestCase makes the
// certificates once, and tls() picks among them by file name. The row tables decide which outcome
// is waited for: an accepted row reaches Connected with nothing told, a refused one gives a single
// message and stays Reconnecting. resolving() takes the place of the name lookup, so a row can
// choose which address is tried first.
class TestPublishLogin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test, and a failure here keeps the tests from running, so
    // tls() can count on the certificate files.
    void initTestCase();
    void login_data();
    void login();
    void hostNames_data();
    void hostNames();
    void tls_data();
    void tls();

private:
    // Certificates made with the openssl tool: two authorities, and server
    // certificates for "localhost" (good, expired) and for another name.
    bool makeCertificates();
    // Filled once by makeCertificates and only read afterwards. The folder and the keys in it are
    // deleted with the test object.
    QTemporaryDir m_certs;
};

void TestPublishLogin::initTestCase()
{
    // Makes the decimal sign a comma for default locales, which login() relies on when it expects
    // "18,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(makeCertificates());
}

bool TestPublishLogin::makeCertificates()
{
    // Runs one openssl command inside the certificate folder, so the callers can use bare file
    // names. The channels are merged because openssl writes its complaints to standard error, and
    // the warning prints what readAll gives. A missing tool, a timeout and a non-zero exit all
    // return false.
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
    // Options shared by every request: a new elliptic curve key each time, and -nodes leaves the
    // key file without a passphrase, since nobody is there to type one.
    const QStringList key = {QStringLiteral("-newkey"), QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                             QStringLiteral("-nodes")};
    // With -x509 the request signs itself, so one command gives both name.key and name.crt.
    const auto authority = [&](const QString &name) {
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                       QStringList{"-keyout", name + ".key", "-out", name + ".crt", "-subj",
                                   "/CN=" + name, "-days", "30"});
    };
    // Takes two commands, a request with its own key and then the signature. Every server
    // certificate is signed by "ca", none by "other", so a row can make a good certificate
    // untrusted just by changing the authority.
    const auto server = [&](const QString &name, const QString &host, const QString &days) {
        QFile ext(m_certs.filePath(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=DNS:" + host.toUtf8() + '\n');
        // Closed before openssl starts, so the line is on disk when -extfile reads it.
        ext.close();
        return openssl(QStringList{QStringLiteral("req")} + key +
                       QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                   "/CN=" + host}) &&
               openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", name + ".crt", "-days", days, "-extfile",
                        name + ".ext"});
    };
    // The order counts: server() signs with ca.crt and ca.key, so that authority must exist first.
    // The chain stops at the first failure. A lifetime of -1 days puts the end before the moment
    // of signing, so "expired" is out of date from the start.
    return m_certs.isValid() && authority(QStringLiteral("ca")) &&
           authority(QStringLiteral("other")) &&
           server(QStringLiteral("good"), QStringLiteral("localhost"), QStringLiteral("30")) &&
           server(QStringLiteral("expired"), QStringLiteral("localhost"), QStringLiteral("-1")) &&
           server(QStringLiteral("elsewhere"), QStringLiteral("elsewhere.example"),
                  QStringLiteral("30"));
}

void TestPublishLogin::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // Both rows log in as "op", so the password alone decides the outcome.
    QTest::newRow("refused") << "Wrong-Pass-1" << false;
    QTest::newRow("accepted") << "Right-Pass-2" << true;
}

void TestPublishLogin::login()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // The simulator and the broker are declared before the rig and so are destroyed after it: the
    // publisher goes while both are still there.
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    // Fixes the instrument values, so that the Therm2 read-out checked at the end can be known
    // beforehand.
    QVERIFY(sim.setKnownValues());
    MqttBroker broker(MqttBroker::Login{QStringLiteral("op"), QStringLiteral("Right-Pass-2")});
    QVERIFY(broker.start());

    PublishRig rig;
    PublishOptions o = rig.options(broker.port(), QStringLiteral("tank3"));
    o.user = QStringLiteral("op");
    o.password = password;
    rig.start(o);
    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().state, PublishStatus::State::Connected,
                                  20000);
        QCOMPARE(publishingMessages(rig.dialogs), QStringList());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(publishingMessages(rig.dialogs).size(), 1, 20000);
    const QString text = publishingMessages(rig.dialogs).first();
    QVERIFY2(text.contains(QStringLiteral("refused the login as \"op\"")) &&
                 text.contains(QStringLiteral("127.0.0.1")),
             qPrintable(text));
    QVERIFY(!text.contains(password));
    // It tries again (1 s, 2 s, 4 s later) without telling the operator again,
    // and the polling goes on all along.
    const qsizetype cycles = rig.tee.cycleTimes.size();
    // The log is the broker's own, so it shows that the repeated logins really arrived there.
    QTRY_VERIFY_WITH_TIMEOUT(broker.log().count(QStringLiteral("not authorised")) >= 3, 30000);
    QCOMPARE(publishingMessages(rig.dialogs).size(), 1);
    QVERIFY(rig.tee.cycleTimes.size() > cycles + 5);
    QCOMPARE(rig.model.readoutText(Readout::Therm2), QStringLiteral("18,5"));
    QCOMPARE(rig.publisher->status().state, PublishStatus::State::Reconnecting);
    // Readings taken while the login is refused are kept for later, so the queue has to grow with
    // the cycles.
    QVERIFY(rig.publisher->status().queued > 5);
    QVERIFY(!rig.publisher->status().text().contains(password));
}

namespace {

// The resolver's answer as a test host file would give it; empty: the system's.
PublishWorker::Tuning resolving(const QString &host, const QStringList &addresses)
{
    PublishWorker::Tuning t;
    if (!addresses.isEmpty())
        t.lookUp = [host, addresses](const QString &name) {
            // Uses its own copies of the host and the addresses, because the Tuning carries this
            // function away after resolving() has returned. The list keeps the order given, which
            // puts ::1 first where a row asks for it. Any other name gets an empty list.
            QList<QHostAddress> out;
            if (name == host)
                for (const QString &a : addresses)
                    out << QHostAddress(a);
            return out;
        };
    return t;
}

// The installer's host file: "::1 localhost" as well as "127.0.0.1 localhost".
const QStringList Ipv6First = {QStringLiteral("::1"), QStringLiteral("127.0.0.1")};

} // namespace

void TestPublishLogin::hostNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("addresses"); // the resolver's; empty: the system's
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QStringList>("told"); // empty: connects, nothing told
    QTest::newRow("localhost") << "localhost" << QStringList() << true << QStringList();
    // The broker listens on 127.0.0.1 alone; the name's first address refuses.
    QTest::newRow("localhost, ::1 first") << "localhost" << Ipv6First << true << QStringList();
    // The .invalid ending is reserved and never resolves. The broker is listening in this row, so
    // only the lookup can fail.
    QTest::newRow("no such host") << "no-such-host.invalid" << QStringList() << true
                                  << QStringList{"cannot be found"};
    // A wrong port: the host is there, nothing takes the connection.
    QTest::newRow("nothing listening")
        << "127.0.0.1" << QStringList() << false << QStringList{"cannot be reached", "REFUSED"};
    // The message must name each address with its own refusal, so both have to be tried before
    // anything is told.
    QTest::newRow("nothing listening at either address")
        << "localhost" << Ipv6First << false
        << QStringList{"cannot be reached", "REFUSED at ::1", "REFUSED at 127.0.0.1"};
}

void TestPublishLogin::hostNames()
{
    QFETCH(QString, host);
    QFETCH(QStringList, addresses);
    QFETCH(bool, listening);
    QFETCH(QStringList, told);
    MqttBroker broker;
    QVERIFY(broker.start());
    // Starting first gives the row a port number, and stopping leaves nothing listening there, so
    // the connection is refused.
    if (!listening)
        broker.stop();
    QueueFolder dir;
    PublishOptions o;
    o.host = host;
    o.port = broker.port();
    o.station = QStringLiteral("tank9");
    o.queueFolder = dir.filePath(QStringLiteral("queue"));
    // Declared before the publisher, which holds a pointer to it, so it is destroyed after it.
    ScriptedDialogs dialogs;
    Publisher publisher(o, &dialogs, resolving(host, addresses));
    publisher.start();
    if (told.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(publisher.status().state, PublishStatus::State::Connected, 20000);
        QVERIFY(dialogs.messages.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 60000);
    // REFUSED: the system's words for it, in the machine's language.
    const QString refused = QString::fromLocal8Bit(std::strerror(ECONNREFUSED));
    // Every fragment must be in the one message. The replacement is done on a copy, as the row's
    // string is const; with English system texts "REFUSED at ::1" becomes "Connection refused at
    // ::1".
    for (const QString &part : told)
        QVERIFY2(dialogs.messages.first().text.contains(QString(part).replace("REFUSED", refused)),
                 qPrintable(dialogs.messages.first().text));
    QCOMPARE(publisher.status().state, PublishStatus::State::Reconnecting);
    // Told once: the next attempts (1 s, then 2 s later) fail alike in silence.
    QTRY_VERIFY_WITH_TIMEOUT(publisher.status().retryInS >= 4, 60000);
    QCOMPARE(dialogs.messages.size(), 1);
    // wait() sees only signals emitted after it begins, so this relies on finished coming from the
    // event loop and not from inside finish().
    QSignalSpy finished(&publisher, &Publisher::finished);
    publisher.finish();
    QVERIFY(finished.wait(10000));
}

void TestPublishLogin::tls_data()
{
    QTest::addColumn<QString>("certificate");   // the broker's
    QTest::addColumn<QString>("authority");     // the one the publisher trusts
    QTest::addColumn<QString>("told");          // empty: connects, nothing told
    QTest::addColumn<QStringList>("addresses"); // the resolver's for "localhost"
    // The texts expected in the failing rows are OpenSSL's own words for the reason.
    QTest::newRow("trusted") << "good"
                             << "ca" << QString() << QStringList();
    // Connected to 127.0.0.1 after ::1 refused, the certificate is still
    // checked against the name.
    QTest::newRow("trusted, ::1 first") << "good"
                                        << "ca" << QString() << Ipv6First;
    // The certificate itself is in order, but the publisher is given an authority that did not
    // sign it.
    QTest::newRow("not trusted") << "good"
                                 << "other"
                                 << "unable to get local issuer certificate" << QStringList();
    QTest::newRow("expired") << "expired"
                             << "ca"
                             << "certificate has expired" << QStringList();
    // Signed by the trusted authority and in date, but made out to elsewhere.example while the
    // publisher connects to localhost.
    QTest::newRow("name mismatch") << "elsewhere"
                                   << "ca"
                                   << "hostname mismatch" << QStringList();
    QTest::newRow("name mismatch, ::1 first") << "elsewhere"
                                              << "ca"
                                              << "hostname mismatch" << Ipv6First;
}

void TestPublishLogin::tls()
{
    QFETCH(QString, certificate);
    QFETCH(QString, authority);
    QFETCH(QString, told);
    QFETCH(QStringList, addresses);
    MqttBroker broker;
    broker.setTls(m_certs.filePath(certificate + QStringLiteral(".crt")),
                  m_certs.filePath(certificate + QStringLiteral(".key")));
    QVERIFY(broker.start());
    QueueFolder dir;
    PublishOptions o;
    o.host = QStringLiteral("localhost");
    o.port = broker.port();
    o.tls = true;
    o.caFile = m_certs.filePath(authority + QStringLiteral(".crt"));
    o.station = QStringLiteral("tank10");
    o.queueFolder = dir.filePath(QStringLiteral("queue"));
    ScriptedDialogs dialogs;
    // Without addresses in the row this leaves the system's lookup in place.
    PublishWorker::Tuning tuning = resolving(o.host, addresses);
    // Longer than any wait below: a refused address is left at once, not
    // when the keep-alive runs out.
    tuning.keepAliveS = 90;
    Publisher publisher(o, &dialogs, tuning);
    publisher.start();
    if (told.isEmpty()) {
        QTRY_VERIFY2_WITH_TIMEOUT(publisher.status().state == PublishStatus::State::Connected,
                                  qPrintable(publisher.status().text()), 20000);
        QVERIFY(dialogs.messages.isEmpty());
        // A state message through the TLS layer, acknowledged.
        CycleReadings c;
        c.at = QDateTime::currentDateTimeUtc();
        c[Quantity::Therm1] = 20;
        publisher.cycleFinished(c);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.status().queued, 0, 10000);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 60000);
    const QString text = dialogs.messages.first().text;
    // The message has to carry both the general sentence and the particular reason, so that the
    // operator can tell an expired certificate from a wrong name.
    QVERIFY2(text.contains(QStringLiteral("No secure connection")) && text.contains(told),
             qPrintable(text));
    // A failed handshake is not final: the publisher goes on trying, as it does after a refused
    // connection.
    QCOMPARE(publisher.status().state, PublishStatus::State::Reconnecting);
}

// No display is needed, as the dialogs are scripted and no window is opened.
QTEST_GUILESS_MAIN(TestPublishLogin)
#include "tst_publishlogin.moc"
