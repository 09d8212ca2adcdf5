// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications delivered to real servers on loopback: a submission server
// (aiosmtpd with STARTTLS or TLS and a login) and an HTTP receiver.
#include "core/clock.h"
#include "notify/notifyservice.h"
#include "notify/outbox.h"
#include "notifyservers.h"
#include "tempsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Retry waits cut to fractions of a second. The tests rely on it: a pause of 1500 ms is more than
// three times the longest wait of 400 ms, so a message that was still being retried would show up
// as a further attempt within the pause.
NotifyWorker::Tuning quick()
{
    NotifyWorker::Tuning t;
    t.firstRetry = 100ms;
    t.maxRetry = 400ms;
    return t;
}

Recipient mailRecipient(const QString &name = QStringLiteral("night"))
{
    Recipient r;
    r.name = name;
    r.email = name + QStringLiteral("@plant.example");
    return r;
}

// A complete configuration that the test server accepts. Tests that want a failure change one
// field of the result afterwards. Callers start the server before they ask for its URL here, and
// the flag must match the one given to server.start(): true for TLS from the first byte, false for
// STARTTLS.
NotifyConfig mailConfig(const SmtpServer &server, const TestCa &ca, bool implicit = false)
{
    NotifyConfig c;
    c.mail.url = server.url(implicit);
    c.mail.user = QStringLiteral("station");
    c.mail.password = QStringLiteral("secret");
    c.mail.from = QStringLiteral("tank4@plant.example");
    c.mail.caFile = ca.caFile;
    c.recipients << mailRecipient();
    return c;
}

// The alarm whose text the tests compare literally: a value of 8.62 over the limit of 8.5 becomes
// "pH H 8.62 > 8.5". Because since equals at, the body must say "In alarm for: 0 s".
NotifyEvent raised(double value = 8.62)
{
    NotifyEvent e;
    e.kind = NotifyKind::AlarmRaised;
    e.tag = QStringLiteral("ph_h");
    e.description = QStringLiteral("pH H");
    e.state = QStringLiteral("active unacknowledged");
    e.value = value;
    e.limit = 8.5;
    e.priority = NotifyPriority::High;
    e.unacknowledged = true;
    e.at = QDateTime::currentDateTimeUtc();
    e.since = e.at;
    return e;
}

// A finished message for the outbox, which skips the step from event to text, so that a test can
// number its messages and check their order. The body has a line with only a dot, which ends the
// message in SMTP unless the sender doubles it. The id stays unset; Outbox::add gives it.
OutMessage numbered(int n)
{
    OutMessage m;
    m.created = QDateTime::currentDateTimeUtc();
    m.recipient = QStringLiteral("night");
    m.address = QStringLiteral("night@plant.example");
    m.subject = QStringLiteral("message %1").arg(n);
    m.body = QStringLiteral("body %1\n.\nafter a lone dot").arg(n);
    return m;
}

// One line comes before the outcomes, so one sent mail makes two rows and the first outcome is at
// index 1. A file that can't be opened gives an empty list, so check the size before calling
// last() while the service may not have written yet.
QStringList journalRows(const TempSettings &t)
{
    QFile f(t.dir.filePath(QStringLiteral("notify/notifications.csv")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Keeps the order of the list and any duplicates, so one comparison with the expected subjects
// shows a lost, repeated or overtaken message.
QStringList subjects(const QList<ReceivedMail> &mails)
{
    QStringList s;
    for (const ReceivedMail &m : mails)
        s << m.headers.value(QStringLiteral("subject"));
    return s;
}

} // namespace

// Drives NotifyService from alarm event or finished message to what a server on loopback really
// received, and tests the Outbox file directly in one case. The tests with a service give it a
// fresh folder, set the configuration and then start it. Delivery goes on while the test's event
// loop runs, so results are polled with the QTRY macros instead of being read once. In those tests
// the server is declared before the service and so outlives it.
class TestNotifySend : public QObject
{
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the test functions, so a missing openssl shows as one
    // clear message instead of a row of timeouts.
    void initTestCase() { QVERIFY2(m_ca.ok, "openssl could not make the test CA"); }
    void mailArrivesWhole_data();
    void mailArrivesWhole();
    void lastingRefusalToldOnce_data();
    void lastingRefusalToldOnce();
    void serverAwayDuringBurst();
    void killedWithMessagesWaiting();
    void olderThanADayDropped();
    void tornTailCutOffAtOpen();
    void pushForms_data();
    void pushForms();
    void pushRetriedOrRefused();
    void heartbeatAndFailurePing();

private:
    // Made once with the test object and shared by the mail servers of all tests. The client
    // trusts it only through the caFile that mailConfig() passes on.
    TestCa m_ca;
};

// The first column chooses how encryption begins: false upgrades a plain connection with STARTTLS,
// true speaks TLS from the start. The second names the login mechanism the client must use.
void TestNotifySend::mailArrivesWhole_data()
{
    QTest::addColumn<bool>("implicit");
    QTest::addColumn<QString>("auth");
    QTest::newRow("STARTTLS, PLAIN") << false << QStringLiteral("PLAIN");
    QTest::newRow("STARTTLS, LOGIN") << false << QStringLiteral("LOGIN");
    QTest::newRow("TLS, PLAIN") << true << QStringLiteral("PLAIN");
}

void TestNotifySend::mailArrivesWhole()
{
    QFETCH(bool, implicit);
    QFETCH(QString, auth);
    TempSettings temp;
    SmtpServer server(m_ca);
    QVERIFY(server.start(implicit));
    SystemClock clock;
    NotifyService service(clock, temp.dir.filePath(QStringLiteral("notify")), quick());
    NotifyConfig c = mailConfig(server, m_ca, implicit);
    // Fixes the mechanism, so that the login recorded by the server can be compared with exactly
    // this name further down.
    c.mail.auth = auth;
    service.setConfig(c, QStringLiteral("tank4"));
    service.start();
    service.tell(raised());
    QTRY_COMPARE_WITH_TIMEOUT(server.mails().size(), 1, 30000);
    const ReceivedMail mail = server.mails().first();
    // The parts come from different places: "tank4" is the station name given to setConfig, HIGH
    // the priority of the event, and the rest its description, value and limit.
    QCOMPARE(mail.headers.value(QStringLiteral("subject")),
             QStringLiteral("tank4 HIGH pH H 8.62 > 8.5"));
    QCOMPARE(mail.envelopeTo, QStringLiteral("night@plant.example"));
    QCOMPARE(mail.headers.value(QStringLiteral("to")), QStringLiteral("<night@plant.example>"));
    QVERIFY(mail.headers.value(QStringLiteral("from")).contains(u"<tank4@plant.example>"));
    QVERIFY2(mail.text.contains(u"Value: 8.62\nLimit: 8.5\nPriority: high"), qPrintable(mail.text));
    QVERIFY(mail.text.contains(u"State: active unacknowledged"));
    QVERIFY(mail.text.contains(u"In alarm for: 0 s"));
    // Comparing the whole list also shows that there was one login and no failed try with another
    // mechanism before it.
    QCOMPARE(server.logins(), QStringList{auth + QStringLiteral(" ok")});
    // The server has the mail before the service has noted the success, so the journal must be
    // polled. The size is tested first because last() may not be called on an empty list.
    QTRY_VERIFY(journalRows(temp).size() == 2 && journalRows(temp).last().contains(u",sent,"));
    QTRY_COMPARE(service.status().sent, 1);
    QCOMPARE(service.status().problem, QString());

    // A report goes as an attachment, byte for byte.
    Recipient reports = mailRecipient(QStringLiteral("office"));
    // Only a recipient with this flag is to get the report. The total of two mails below, the
    // second to office, shows that "night" got no copy.
    reports.reports = true;
    c.recipients << reports;
    // The service is already running here: a new configuration takes effect without a restart.
    service.setConfig(c, QStringLiteral("tank4"));
    const QString pdf = temp.dir.filePath(QStringLiteral("day.pdf"));
    QByteArray bytes("%PDF-1.4\n");
    // 7 and 256 have no common factor, so i * 7 % 256 runs through all 256 byte values before it
    // repeats: 0, 7, 14 and so on, back to 0 at i = 256. The 3000 bytes thus hold NUL, CR, LF and
    // bytes above 127, which a transfer as text would damage.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 7 % 256);
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    service.sendReport(pdf, QStringLiteral("tank4 daily report 2027-01-02"));
    QFile::remove(pdf); // the outbox holds its own copy
    QTRY_COMPARE_WITH_TIMEOUT(server.mails().size(), 2, 30000);
    const ReceivedMail report = server.mails().last();
    QCOMPARE(report.envelopeTo, QStringLiteral("office@plant.example"));
    QCOMPARE(report.headers.value(QStringLiteral("subject")),
             QStringLiteral("tank4 daily report 2027-01-02"));
    QCOMPARE(report.attachmentName, QStringLiteral("day.pdf"));
    QCOMPARE(report.attachment, bytes);
}

// Two refusals that a retry can't mend, at different stages. The wrong password row keeps the CA
// so that TLS succeeds and the login is reached, where the server answers 535. Without the CA the
// client gives up during the handshake.
void TestNotifySend::lastingRefusalToldOnce_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<QString>("said");
    QTest::newRow("wrong password") << true << true << QStringLiteral("535");
    QTest::newRow("certificate of an unknown CA")
        << false << false << QStringLiteral("certificate");
}

void TestNotifySend::lastingRefusalToldOnce()
{
    QFETCH(bool, wrongPassword);
    QFETCH(bool, withCa);
    QFETCH(QString, said);
    TempSettings temp;
    SmtpServer server(m_ca);
    QVERIFY(server.start());
    SystemClock clock;
    NotifyService service(clock, temp.dir.filePath(QStringLiteral("notify")), quick());
    NotifyConfig c = mailConfig(server, m_ca);
    if (wrongPassword)
        c.mail.password = QStringLiteral("wrong");
    if (!withCa)
        c.mail.caFile.clear();
    service.setConfig(c, QStringLiteral("tank4"));
    service.start();
    service.tell(raised());
    // The status says "refused" for a lasting failure and "retrying" for a passing one; the tests
    // tell the two apart by these words.
    QTRY_VERIFY_WITH_TIMEOUT(service.status().problem.contains(u"refused"), 30000);
    QVERIFY2(service.status().problem.contains(said, Qt::CaseInsensitive),
             qPrintable(service.status().problem));
    QVERIFY(!service.status().problem.contains(u"wrong")); // never the password
    // Many retry times later: still one attempt, one row.
    QTest::qWait(1500);
    // With the unknown CA no login is ever sent, because the connection ends before it. With the
    // wrong password a second login would mean that the service had tried again.
    QCOMPARE(server.logins().size(), wrongPassword ? 1 : 0);
    QStringList refused;
    for (const QString &row : journalRows(temp))
        if (row.contains(u",refused,"))
            refused << row;
    QCOMPARE(refused.size(), 1);
    QVERIFY(server.mails().isEmpty());
    // Refused isn't dropped: the message stays in the outbox until the configuration changes.
    QCOMPARE(service.status().waiting, 1);

    // The settings put right: what waited goes out.
    service.setConfig(mailConfig(server, m_ca), QStringLiteral("tank4"));
    QTRY_COMPARE_WITH_TIMEOUT(server.mails().size(), 1, 30000);
    QTRY_COMPARE(service.status().problem, QString());
    QCOMPARE(service.status().waiting, 0);
}

// Messages 1 to 10 are queued with the server up and 11 to 30 after it has stopped. All 30 must
// arrive once and in the order they were queued, across the break.
void TestNotifySend::serverAwayDuringBurst()
{
    TempSettings temp;
    SmtpServer server(m_ca);
    QVERIFY(server.start());
    SystemClock clock;
    NotifyService service(clock, temp.dir.filePath(QStringLiteral("notify")), quick());
    service.setConfig(mailConfig(server, m_ca), QStringLiteral("tank4"));
    service.start();
    constexpr int Count = 30;
    for (int i = 1; i <= 10; ++i)
        emit service.notifier().messageReady(numbered(i));
    // At least three, not exactly three, since more may arrive between two polls. How far the
    // first ten have got when the server stops is left open; the final comparison holds either
    // way.
    QTRY_VERIFY_WITH_TIMEOUT(server.mails().size() >= 3, 30000);
    server.stop();
    for (int i = 11; i <= Count; ++i)
        emit service.notifier().messageReady(numbered(i));
    QTRY_VERIFY_WITH_TIMEOUT(service.status().problem.contains(u"retrying"), 30000);
    // The service isn't told of the restart, so the server has to come back at the URL it had
    // before. Its list of mails also has to survive the stop, because the count below covers both
    // runs.
    QVERIFY(server.start());
    QTRY_COMPARE_WITH_TIMEOUT(server.mails().size(), Count, 60000);
    QStringList expected;
    for (int i = 1; i <= Count; ++i)
        expected << QStringLiteral("message %1").arg(i);
    QCOMPARE(subjects(server.mails()), expected);
    // Index 4 is message 5. The lone dot and the line after it must come through unchanged.
    QVERIFY(server.mails().at(4).text.contains(u"body 5\n.\nafter a lone dot"));
    QTRY_COMPARE(service.status().waiting, 0);
    // Longer than the longest retry wait of 400 ms, so a message sent twice would have time to
    // arrive as number 31.
    QTest::qWait(500); // nothing more comes: each was delivered once
    QCOMPARE(server.mails().size(), Count);
}

// Shows that queued messages outlive the process. A child queues 12 messages for a server that is
// down and is killed; a service in this process then opens the same folder and delivers them in
// order.
void TestNotifySend::killedWithMessagesWaiting()
{
    TempSettings temp;
    SmtpServer server(m_ca);
    // Started just to learn a port, then stopped, so that the child gets an address at which
    // nobody listens.
    QVERIFY(server.start());
    const int port = server.port();
    server.stop(); // the child finds nobody there
    const QString folder = temp.dir.filePath(QStringLiteral("notify"));
    QProcess child;
    // The child's errors show in the test's own output, while its standard output stays readable
    // here for the "queued" line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(NOTIFYCHILD_PATH),
                {folder, QStringLiteral("smtp://127.0.0.1:%1").arg(port), QStringLiteral("12")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(60000));
    // The kill must wait for this line. Sooner, some of the 12 messages might not be in the outbox
    // yet and the count below would fail by chance.
    QCOMPARE(child.readLine().trimmed(), QByteArray("queued"));
    // The child gets no chance to run destructors or flush buffers, so only what it had already
    // written to its files can be found afterwards.
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(10000));

    QVERIFY(server.start());
    QCOMPARE(server.port(), port);
    SystemClock clock;
    // Same folder as the child's. No message is queued in this process, so whatever arrives was
    // read back from disk.
    NotifyService service(clock, folder, quick());
    NotifyConfig c = mailConfig(server, m_ca);
    service.setConfig(c, QStringLiteral("tank4"));
    service.start();
    QTRY_COMPARE_WITH_TIMEOUT(server.mails().size(), 12, 60000);
    QStringList expected;
    for (int i = 1; i <= 12; ++i)
        expected << QStringLiteral("message %1").arg(i);
    QCOMPARE(subjects(server.mails()), expected);
    QTRY_COMPARE(service.status().waiting, 0);
}

void TestNotifySend::olderThanADayDropped()
{
    TempSettings temp;
    SmtpServer server(m_ca);
    QVERIFY(server.start());
    SystemClock clock;
    NotifyService service(clock, temp.dir.filePath(QStringLiteral("notify")), quick());
    service.setConfig(mailConfig(server, m_ca), QStringLiteral("tank4"));
    service.start();
    OutMessage old = numbered(1);
    // 25 hours is one hour past the limit. Message 2 is fresh and queued behind it, so its arrival
    // shows that the old one doesn't block the queue.
    old.created = QDateTime::currentDateTimeUtc().addSecs(-25 * 3600);
    emit service.notifier().messageReady(old);
    emit service.notifier().messageReady(numbered(2));
    QTRY_COMPARE_WITH_TIMEOUT(server.mails().size(), 1, 30000);
    QCOMPARE(subjects(server.mails()), QStringList{"message 2"});
    QTRY_COMPARE(service.status().dropped, 1);
    QTRY_COMPARE(service.status().waiting, 0);
    const QStringList rows = journalRows(temp);
    // Index 1 is the first outcome and index 2 the mail sent: the old message was given up before
    // the next one went out, and the journal keeps a row for it.
    QVERIFY(rows.size() == 3 && rows.at(1).contains(u",dropped,message 1,"));
}

// Uses Outbox without a service. Three messages are added and the first is done, then half a
// record is appended by hand. Opening must cut the file back to its last whole record, keep
// messages 2 and 3, and go on counting from the ids it knows.
void TestNotifySend::tornTailCutOffAtOpen()
{
    QTemporaryDir dir;
    QString reason;
    {
        Outbox box(dir.path());
        QVERIFY(box.open(&reason));
        for (int i = 1; i <= 3; ++i) {
            OutMessage m = numbered(i);
            QVERIFY2(box.add(m, &reason), qPrintable(reason));
            // add() writes the new id into the message it is given, which done() then gets. Ids
            // start at 1 in a new folder.
            QCOMPARE(m.id, qint64(i));
            if (i == 1)
                QVERIFY(box.done(m, &reason));
        }
    }
    // Measured after the inner scope has closed the first outbox, so this is the full length of
    // the whole records, the one for the finished message 1 included.
    const qint64 whole = QFileInfo(dir.filePath(QStringLiteral("outbox.jsonl"))).size();
    {
        // A kill in the middle of writing the next record.
        QFile f(dir.filePath(QStringLiteral("outbox.jsonl")));
        QVERIFY(f.open(QIODevice::Append));
        // Only the first 30 bytes of the record and no line end, as a write that was cut short
        // would leave it.
        f.write(Outbox::encode(numbered(4)).left(30));
    }
    Outbox box(dir.path());
    QVERIFY2(box.open(&reason), qPrintable(reason));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("outbox.jsonl"))).size(), whole);
    QStringList waiting;
    for (const OutMessage &m : box.waiting())
        waiting << m.subject;
    QCOMPARE(waiting, (QStringList{"message 2", "message 3"}));
    OutMessage next = numbered(5);
    QVERIFY(box.add(next, &reason));
    // The torn record doesn't use up a number: the highest id in a whole record is 3, so the next
    // is 4, although the subject says message 5.
    QCOMPARE(next.id, qint64(4));
    // Everything done: the file starts empty again.
    for (OutMessage m : box.waiting())
        QVERIFY(box.done(m, &reason));
    QVERIFY(box.done(next, &reason));
    QCOMPARE(box.bytes(), qint64(0));
}

void TestNotifySend::pushForms_data()
{
    QTest::addColumn<bool>("text");
    QTest::newRow("JSON") << false;
    QTest::newRow("plain text and headers") << true;
}

// Sends one alarm to a recipient that has only a push URL, in both forms. JSON carries title,
// priority, tags and message in the body; the text form puts the first three in headers and leaves
// the body to the message. The token goes in the Authorization header either way.
void TestNotifySend::pushForms()
{
    QFETCH(bool, text);
    TempSettings temp;
    HttpReceiver receiver;
    QVERIFY(receiver.start());
    SystemClock clock;
    NotifyService service(clock, temp.dir.filePath(QStringLiteral("notify")), quick());
    NotifyConfig c;
    c.push.form = text ? PushServer::Form::Text : PushServer::Form::Json;
    c.push.token = QStringLiteral("tk-123");
    Recipient r;
    r.name = QStringLiteral("phone");
    r.pushUrl = receiver.url(QStringLiteral("/tank-alarms"));
    c.recipients << r;
    service.setConfig(c, QStringLiteral("tank4"));
    service.start();
    service.tell(raised());
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests().size(), 1, 30000);
    const QJsonObject req = receiver.requests().first();
    const QJsonObject headers = req.value(QStringLiteral("headers")).toObject();
    QCOMPARE(req.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(req.value(QStringLiteral("path")).toString(), QStringLiteral("/tank-alarms"));
    QCOMPARE(headers.value(QStringLiteral("Authorization")).toString(),
             QStringLiteral("Bearer tk-123"));
    const QString body = req.value(QStringLiteral("body")).toString();
    if (text) {
        QCOMPARE(headers.value(QStringLiteral("Title")).toString(),
                 QStringLiteral("tank4 HIGH pH H 8.62 > 8.5"));
        // The text form gives the priority as a number, "5" for high, where JSON has the word. The
        // text form also puts the word in front of the tag.
        QCOMPARE(headers.value(QStringLiteral("Priority")).toString(), QStringLiteral("5"));
        QCOMPARE(headers.value(QStringLiteral("Tags")).toString(), QStringLiteral("high,ph_h"));
        QVERIFY(body.contains(u"Value: 8.62"));
    } else {
        const QJsonObject o = QJsonDocument::fromJson(body.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("title")).toString(),
                 QStringLiteral("tank4 HIGH pH H 8.62 > 8.5"));
        QCOMPARE(o.value(QStringLiteral("priority")).toString(), QStringLiteral("high"));
        QCOMPARE(o.value(QStringLiteral("tags")).toArray().first().toString(),
                 QStringLiteral("ph_h"));
        QVERIFY(o.value(QStringLiteral("message")).toString().contains(u"Limit: 8.5"));
    }
}

// An HTTP 500 counts as passing and is tried again until it succeeds; a 401 counts as lasting and
// stops after one request.
void TestNotifySend::pushRetriedOrRefused()
{
    TempSettings temp;
    HttpReceiver receiver;
    QVERIFY(receiver.start());
    // Set before the service starts, so that the very first attempt already fails.
    receiver.answerWith(500);
    SystemClock clock;
    NotifyService service(clock, temp.dir.filePath(QStringLiteral("notify")), quick());
    NotifyConfig c;
    Recipient r;
    r.name = QStringLiteral("phone");
    r.pushUrl = receiver.url(QStringLiteral("/t"));
    c.recipients << r;
    service.setConfig(c, QStringLiteral("tank4"));
    service.start();
    // numbered() makes a mail message, so channel and address are replaced for push. The recipient
    // has to be the name used in the configuration.
    emit service.notifier().messageReady([&] {
        OutMessage m = numbered(1);
        m.recipient = r.name;
        m.channel = NotifyChannel::Push;
        m.address = r.pushUrl;
        return m;
    }());
    // Three requests for one message mean at least two retries.
    QTRY_VERIFY_WITH_TIMEOUT(receiver.requests().size() >= 3, 30000);
    QVERIFY(service.status().problem.contains(u"retrying: HTTP 500"));
    receiver.answerWith(200);
    QTRY_COMPARE_WITH_TIMEOUT(service.status().sent, 1, 30000);
    QVERIFY(journalRows(temp).last().contains(u",sent,"));

    // A 401 is told once, and the message waits.
    receiver.answerWith(401);
    // The number of requests spent on message 1 depends on timing, so message 2 is judged by the
    // difference from here.
    const qsizetype before = receiver.requests().size();
    emit service.notifier().messageReady([&] {
        OutMessage m = numbered(2);
        m.recipient = r.name;
        m.channel = NotifyChannel::Push;
        m.address = r.pushUrl;
        return m;
    }());
    QTRY_VERIFY_WITH_TIMEOUT(service.status().problem.contains(u"refused"), 30000);
    QVERIFY(service.status().problem.contains(u"HTTP 401"));
    QTest::qWait(1500);
    QCOMPARE(receiver.requests().size(), before + 1);
    QCOMPARE(service.status().waiting, 1);
}

// Needs no recipients: the heartbeat is a plain GET to its own URL. While trouble is set, the ping
// goes to the same URL with "/fail" added and carries the text as its body.
void TestNotifySend::heartbeatAndFailurePing()
{
    TempSettings temp;
    HttpReceiver receiver;
    QVERIFY(receiver.start());
    SystemClock clock;
    NotifyService service(clock, temp.dir.filePath(QStringLiteral("notify")), quick());
    NotifyConfig c;
    c.heartbeat.url = receiver.url(QStringLiteral("/ping/abc"));
    service.setConfig(c, QStringLiteral("tank4"));
    service.start();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests().size(), 1, 30000);
    QCOMPARE(receiver.requests().first().value(QStringLiteral("method")).toString(),
             QStringLiteral("GET"));
    QCOMPARE(receiver.requests().first().value(QStringLiteral("path")).toString(),
             QStringLiteral("/ping/abc"));
    service.setTrouble(QStringLiteral("The line has been lost for 10 min."));
    // Called by hand so that the test needn't wait for the service's own timer. The changed state
    // is reported at this tick, without waiting for the heartbeat interval.
    service.tick();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests().size(), 2, 30000);
    const QJsonObject fail = receiver.requests().last();
    QCOMPARE(fail.value(QStringLiteral("path")).toString(), QStringLiteral("/ping/abc/fail"));
    QCOMPARE(fail.value(QStringLiteral("body")).toString(),
             QStringLiteral("The line has been lost for 10 min."));
    // Not again before the interval is up.
    service.tick();
    QTest::qWait(300);
    QCOMPARE(receiver.requests().size(), 2);
}

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestNotifySend)
#include "tst_notifysend.moc"
