// SPDX-License-Identifier: GPL-3.0-or-later
// "qev --notify FILE" and "qev --notify-test" as an operator runs them: a
// bad file refused with its line named, a test message through real servers
// on loopback and the exit status that tells how it went.
#include "notifyservers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A status of -1 stands for a run that gave no exit code, because it did not start, did not finish
// in time or crashed. It cannot be mistaken for the 0, 1 and 2 the tests expect.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the real program and waits for it to end. Configuration and data directories point into
// home, so a run neither reads nor changes the settings of whoever runs the tests, and runs that
// share a home share that state.
Run qev(const QStringList &arguments, const QTemporaryDir &home, const QString &smtpPassword = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // A password inherited from the surrounding shell would let a run succeed for the wrong
    // reason, so it is removed first and set again only when the caller gives one.
    env.remove(QStringLiteral("QEV_SMTP_PASSWORD"));
    if (!smtpPassword.isEmpty())
        env.insert(QStringLiteral("QEV_SMTP_PASSWORD"), smtpPassword);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QEV_PATH), arguments);
    Run r;
    // Up to four minutes. On failure the default Run goes back, with status -1 and no output.
    if (!p.waitForFinished(240000))
        return r;
    // After a crash exitCode() means nothing, so only a normal exit is allowed to report it.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Writes a file readable and writable by its owner alone unless told otherwise, and returns its
// path. Writing the same name again replaces the content, which the tests use to change the
// password behind an unchanged settings file.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &text,
              QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    // The mode is set on every call, so a later write with the default takes back wider
    // permissions left by an earlier one.
    f.setPermissions(mode);
    return path;
}

} // namespace

class TestNotifyCommand : public QObject
{
    Q_OBJECT
private slots:
    void badFileRefusedWithItsLine_data();
    void badFileRefusedWithItsLine();
    void testMessageThroughRealServers();
};

void TestNotifyCommand::badFileRefusedWithItsLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("said");
    const QByteArray head = "[Notifications]\nsmtp server = smtp://127.0.0.1:2525\n"
                            "from = tank4@plant.example\n";
    QTest::newRow("unknown key") << head + "smtp pasword = x\n"
                                 << QStringLiteral("line 4: \"smtp pasword\" is no key");
    QTest::newRow("key before any group")
        << QByteArray("email = a@b.example\n") << QStringLiteral("line 1: \"email\" comes before");
    QTest::newRow("no key = value") << head + "\n[recipient.night]\njust words\n"
                                    << QStringLiteral("line 6: \"just words\" is no");
    QTest::newRow("unknown group") << QByteArray("; plant roll-out\n[Notification]\n")
                                   << QStringLiteral("line 2: \"Notification\" is no group");
    // This line is well formed and only its value is wrong. The message is expected to name the
    // value and the recipient, and no line number is checked.
    QTest::newRow("wrong address") << head + "[recipient.night]\nemail = night at plant\n"
                                   << QStringLiteral("\"night at plant\" of \"night\" is no "
                                                     "address");
    QTest::newRow("mail server of another kind")
        << QByteArray("[Notifications]\nsmtp server = ftp://mail.example\nfrom = a@b.example\n")
        << QStringLiteral("\"ftp://mail.example\" is no mail server address");
    QTest::newRow("escalation no number") << head + "escalation minutes = soon\n"
                                          << QStringLiteral("escalation time is not a number");
}

void TestNotifyCommand::badFileRefusedWithItsLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, said);
    QTemporaryDir home;
    const QString file = write(home, QStringLiteral("notify.ini"), text);
    const Run r = qev({QStringLiteral("--notify"), file}, home);
    // Status 2 means the settings were refused. A message that could not be delivered gives 1, as
    // the next test shows.
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("qev: --notify ") + file), qPrintable(r.err));
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    // One line break means the whole complaint is a single line, with no further errors or
    // warnings after it.
    QCOMPARE(r.err.count(u'\n'), 1);
}

void TestNotifyCommand::testMessageThroughRealServers()
{
    // The mail server is built on this test authority, and the settings name its file under "ca
    // file" so that the program can verify the server.
    TestCa ca;
    QVERIFY(ca.ok);
    SmtpServer smtp(ca);
    QVERIFY(smtp.start());
    HttpReceiver push;
    QVERIFY(push.start());
    QTemporaryDir home;
    // The file ends in a line break, as an editor would leave it. The login has to work all the
    // same, so the break must not be taken as part of the password.
    const QString password = write(home, QStringLiteral("smtp.pw"), "secret\n");
    // One recipient has both an email and a push address, so a single run exercises both channels
    // and reports on each.
    const QByteArray text =
        "[Notifications]\nsmtp server = " + smtp.url().toLatin1() +
        "\nsmtp user = station\nsmtp password file = " + password.toLocal8Bit() +
        "\nfrom = tank4@plant.example\nca file = " + ca.caFile.toLocal8Bit() +
        "\n\n[recipient.night]\nemail = night@plant.example\npush url = " +
        push.url(QStringLiteral("/tank")).toLatin1() + "\npriorities = high, medium\n";
    const QString file = write(home, QStringLiteral("notify.ini"), text);
    Run r = qev({QStringLiteral("--notify-test"), QStringLiteral("--notify"), file}, home);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(u"night/email: sent"), qPrintable(r.out));
    QVERIFY2(r.out.contains(u"night/push: sent"), qPrintable(r.out));
    QCOMPARE(smtp.mails().size(), 1);
    QVERIFY(
        smtp.mails().first().headers.value(QStringLiteral("subject")).endsWith(u" test message"));
    QCOMPARE(push.requests().size(), 1);
    // The password must not turn up in the output, neither on success here nor in the refused
    // login further down.
    QVERIFY(!r.out.contains(u"secret") && !r.err.contains(u"secret"));

    // A password file others may read is refused before anything is sent.
    write(home, QStringLiteral("smtp.pw"), "secret\n",
          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // The settings file is the same as before. Only the mode of the password file has changed, and
    // that alone turns success into a refusal with status 2.
    r = qev({QStringLiteral("--notify-test"), QStringLiteral("--notify"), file}, home);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(u"chmod 600"), qPrintable(r.err));

    // The wrong password: told, and the exit status says so.
    write(home, QStringLiteral("smtp.pw"), "wrong\n");
    r = qev({QStringLiteral("--notify-test"), QStringLiteral("--notify"), file}, home);
    // The settings are valid this time, so the run gets as far as the server and fails there:
    // status 1, not 2. 535 is the SMTP reply for failed authentication.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.contains(u"night/email: not sent"), qPrintable(r.out));
    QVERIFY2(r.out.contains(u"535"), qPrintable(r.out));
    QVERIFY(!r.out.contains(u"wrong"));
    // Still the one mail from the first run: neither the refused file nor the failed login
    // delivered anything.
    QCOMPARE(smtp.mails().size(), 1);

    // No password file: the password from QEV_SMTP_PASSWORD.
    QByteArray noFile = text;
    // The removed text must match byte for byte how the line was put together above. The password
    // file still holds "wrong", so if the line stayed in, the login could not succeed through it.
    noFile.replace("smtp password file = " + password.toLocal8Bit() + "\n", "");
    const QString second = write(home, QStringLiteral("notify2.ini"), noFile);
    r = qev({QStringLiteral("--notify-test"), QStringLiteral("--notify"), second}, home,
            QStringLiteral("secret"));
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // One mail from the first run and one from this one, sent with the password from the
    // environment.
    QCOMPARE(smtp.mails().size(), 2);
}

QTEST_GUILESS_MAIN(TestNotifyCommand)
#include "tst_notifycommand.moc"
