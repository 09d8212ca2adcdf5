// SPDX-License-Identifier: GPL-3.0-or-later
// Which options turn publishing on: broker addresses, the command line, the
// password file and what the settings keep.
#include "publish/publishoptions.h"
#include "publish/topics.h"
#include "settings/settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cmath>
#include <limits>
#include <sys/stat.h>

// Checks how broker addresses, the command line, password files, saved settings and the
// environment become publishing options. There are three outcomes: options, an error text, or
// neither when publishing was not asked for. The address parser is tested on its own; the other
// tests go through publishOptionsFrom, fed by a command line parser or by a PublishSettings. The
// password tests use made-up values that are easy to search for, so a test can tell which source
// won and whether the value turns up where it should not.
class TestPublishOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void brokerUrls_data();
    void brokerUrls();
    void commandLine_data();
    void commandLine();
    void passwordFileMustBeTheUsersAlone();
    void settingsKeepNoPassword();
    void passwordFileMustBeARegularFile_data();
    void passwordFileMustBeARegularFile();
    // Last: it takes the variable out of this process's own environment.
    void passwordVariableLeavesTheEnvironment();
};

void TestPublishOptions::initTestCase()
{
    // A decimal comma everywhere it could leak in.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The C library and Qt keep separate locales, so both are set. setlocale changes nothing where
    // de_DE.UTF-8 is not installed; the Qt half does not depend on that.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPublishOptions::brokerUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    // Without a port in the address the scheme decides: 1883 for mqtt, 8883 for mqtts, the
    // registered MQTT ports.
    QTest::newRow("plain default port") << "mqtt://broker.plant"
                                        << "broker.plant" << 1883 << false;
    QTest::newRow("tls default port") << "mqtts://broker.plant"
                                      << "broker.plant" << 8883 << true;
    QTest::newRow("port") << "mqtt://10.0.0.5:1884"
                          << "10.0.0.5" << 1884 << false;
    QTest::newRow("trailing slash") << "mqtt://b:1884/"
                                    << "b" << 1884 << false;
    // The brackets belong to the address syntax only, so the host comes back as ::1 without them.
    QTest::newRow("ipv6") << "mqtts://[::1]:8884"
                          << "::1" << 8884 << true;
    QTest::newRow("upper-case scheme") << "MQTT://b"
                                       << "b" << 1883 << false;
    QTest::newRow("other scheme") << "http://b"
                                  << "" << 0 << false;
    // By URL syntax "broker" is the scheme here and not the host, so this must be refused rather
    // than guessed at.
    QTest::newRow("no scheme") << "broker:1883"
                               << "" << 0 << false;
    QTest::newRow("no host") << "mqtt://"
                             << "" << 0 << false;
    QTest::newRow("empty") << ""
                           << "" << 0 << false;
    // A lone slash is accepted above, but a real path is refused instead of being dropped
    // silently.
    QTest::newRow("path") << "mqtt://b/qev"
                          << "" << 0 << false;
    QTest::newRow("query") << "mqtt://b?x=1"
                           << "" << 0 << false;
    QTest::newRow("port 0") << "mqtt://b:0"
                            << "" << 0 << false;
    // Ports end at 65535, so 70000 must be refused and not wrapped round to another number.
    QTest::newRow("port too big") << "mqtt://b:70000"
                                  << "" << 0 << false;
    // A password in the address is refused, and the error must not repeat it.
    QTest::newRow("credentials") << "mqtt://op:Secret7@b"
                                 << "" << 0 << false;
}

void TestPublishOptions::brokerUrls()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QString error;
    const auto a = parseBrokerUrl(url, &error);
    // Both directions are checked: an address is returned exactly when the row names a host.
    QCOMPARE(a.has_value(), !host.isEmpty());
    if (a) {
        QCOMPARE(a->host, host);
        QCOMPARE(a->port, port);
        QCOMPARE(a->tls, tls);
    } else {
        // Either hint passes for any refused row: the form an address should have, or the option
        // that takes the user name.
        QVERIFY(error.contains(QStringLiteral("mqtt://")) ||
                error.contains(QStringLiteral("--mqtt-user")));
        QVERIFY2(!error.contains(QStringLiteral("Secret7")), qPrintable(error));
    }
}

void TestPublishOptions::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password"); // QEV_MQTT_PASSWORD
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("error");    // a part of it; empty: none
    QTest::addColumn<QString>("expected"); // broker|station|user|password|discovery
    // Off without an error: not asking for publishing is not a mistake, even with a password in
    // the environment.
    QTest::newRow("nothing") << QStringList{} << "pw" << false << ""
                             << "";
    // HOST stands for the default station, which the test fills in when it runs. The first 0 shows
    // that the environment's password is not taken without a user.
    QTest::newRow("broker only") << QStringList{"--mqtt", "mqtt://b"} << "pw" << true << ""
                                 << "mqtt://b:1883|HOST||0|0";
    QTest::newRow("user takes the environment's password")
        << QStringList{"--mqtt", "mqtts://b:8884", "--mqtt-user", "op", "--station",
                       "t4",     "--ha-discovery"}
        << "pw" << true << ""
        << "mqtts://b:8884|t4|op|1|1";
    QTest::newRow("no user, no password")
        << QStringList{"--mqtt", "mqtt://b", "--station", "t4"} << "pw" << true << ""
        << "mqtt://b:1883|t4||0|0";
    QTest::newRow("bad url") << QStringList{"--mqtt", "tcp://b"} << "" << false << "tcp://b"
                             << "";
    QTest::newRow("bad station") << QStringList{"--mqtt", "mqtt://b", "--station", "a/b"} << ""
                                 << false << "a/b"
                                 << "";
    QTest::newRow("ca without tls")
        << QStringList{"--mqtt", "mqtt://b", "--mqtt-ca", "/etc/hostname"} << "" << false
        << "mqtts://"
        << "";
    QTest::newRow("station without broker")
        << QStringList{"--station", "t4"} << "" << false << "--station needs --mqtt"
        << "";
    // The file does not exist either, but the error must be about the missing user.
    QTest::newRow("password file without user")
        << QStringList{"--mqtt", "mqtt://b", "--mqtt-password-file", "/nonexistent"} << "" << false
        << "--mqtt-user"
        << "";
}

void TestPublishOptions::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(bool, on);
    QFETCH(QString, error);
    QFETCH(QString, expected);
    QCommandLineParser parser;
    addPublishOptions(parser);
    // parse() reports a bad command line as false, where process() would end the test program. The
    // first entry is the program name and is not read as an option.
    QVERIFY(parser.parse(QStringList{QStringLiteral("qev")} + args));
    QProcessEnvironment env;
    // The environment is passed in as an object, so these rows leave the test process's own
    // variables as they are.
    env.insert(QStringLiteral("QEV_MQTT_PASSWORD"), password);
    const PublishOptionsResult r = publishOptionsFrom(parser, env);
    QCOMPARE(r.options.has_value(), on);
    if (error.isEmpty())
        QCOMPARE(r.error, QString());
    else
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
    if (!on)
        return;
    const PublishOptions &o = *r.options;
    // Rows without HOST pass through unchanged.
    expected.replace(QStringLiteral("HOST"), defaultStation());
    QCOMPARE(QStringList({o.brokerText(), o.station, o.user,
                          QString::number(o.password == password), QString::number(o.haDiscovery)})
                 .join(u'|'),
             expected);
    // The queue folder follows from the station, also when the station is the default one.
    QCOMPARE(o.queueFolder, defaultQueueFolder(o.station));
}

void TestPublishOptions::passwordFileMustBeTheUsersAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pw"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The second line is there to show that reading stops at the first line break.
    f.write("Secret7\nsecond line\n");
    f.close();
    auto parse = [&] {
        QCommandLineParser parser;
        addPublishOptions(parser);
        // QVERIFY returns without a value when it fails, which does not compile in a lambda that
        // returns a result. The inner lambda returns nothing, so the macro fits there; a failure
        // leaves only the inner one and is still recorded.
        [&] {
            QVERIFY(
                parser.parse({QStringLiteral("qev"), QStringLiteral("--mqtt"),
                              QStringLiteral("mqtt://b"), QStringLiteral("--mqtt-user"),
                              QStringLiteral("op"), QStringLiteral("--mqtt-password-file"), path}));
        }();
        QProcessEnvironment env;
        // A second password, so that falling back to the environment when the file is refused
        // would show up as options instead of an error.
        env.insert(QStringLiteral("QEV_MQTT_PASSWORD"), QStringLiteral("fromenv"));
        return publishOptionsFrom(parser, env);
    };
    // Modes 0604 and 0640: a single read bit for others or for the group is enough for a refusal.
    for (auto perms : {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther,
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup}) {
        QVERIFY(QFile::setPermissions(path, perms));
        const PublishOptionsResult r = parse();
        QVERIFY(!r.options);
        QVERIFY2(r.error.contains(path) && r.error.contains(QStringLiteral("chmod 600")),
                 qPrintable(r.error));
        QVERIFY(!r.error.contains(QStringLiteral("Secret7")));
    }
    // The same file with mode 0600 is accepted, so the permissions alone caused the refusals
    // above.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const PublishOptionsResult r = parse();
    QVERIFY2(r.options, qPrintable(r.error));
    // The file wins over the environment; only its first line counts.
    QCOMPARE(r.options->password, QStringLiteral("Secret7"));
    QVERIFY(!r.options->brokerText().contains(QStringLiteral("Secret7")));
}

void TestPublishOptions::settingsKeepNoPassword()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("qev.conf"));
    PublishSettings s;
    s.broker = QStringLiteral("mqtts://b:8884");
    s.station = QStringLiteral("t4");
    s.user = QStringLiteral("op");
    // The file does not exist. Saving and loading must carry the path all the same, and the last
    // checks of this test rely on it being unreadable.
    s.passwordFile = QStringLiteral("/nonexistent/pw");
    s.haDiscovery = true;
    {
        // The block ends this object before the file is read back through a new one.
        Settings settings(ini);
        s.save(settings);
        QCOMPARE(settings.save(), std::nullopt);
    }
    const PublishSettings back = PublishSettings::load(Settings(ini));
    QCOMPARE(back.broker, s.broker);
    QCOMPARE(back.station, s.station);
    QCOMPARE(back.user, s.user);
    QCOMPARE(back.passwordFile, s.passwordFile);
    QCOMPARE(back.haDiscovery, true);
    // Reads the file without the PublishSettings class, so a key that its load() ignores is found
    // too. Only the key for the password file's path may have "password" in its name.
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(SettingKeys::PublishingGroup);
    for (const QString &key : settings.allKeys())
        QVERIFY2(!key.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
                     key == SettingKeys::PasswordFile.name,
                 qPrintable(key));
    settings.endGroup();

    // From the settings, the password comes from the environment when no file is named.
    PublishSettings noFile = s;
    noFile.passwordFile.clear();
    QProcessEnvironment env;
    env.insert(QStringLiteral("QEV_MQTT_PASSWORD"), QStringLiteral("fromenv"));
    const PublishOptionsResult r = publishOptionsFrom(noFile, env);
    QVERIFY2(r.options, qPrintable(r.error));
    QCOMPARE(r.options->password, QStringLiteral("fromenv"));
    QCOMPARE(r.options->station, QStringLiteral("t4"));
    // A named file that cannot be read is an error, not a login without password.
    QVERIFY(!publishOptionsFrom(s, env).options);
    // Default settings name no broker, which counts as publishing switched off: no options, and no
    // error either.
    QVERIFY(!publishOptionsFrom(PublishSettings{}, env).options);
    QVERIFY(publishOptionsFrom(PublishSettings{}, env).error.isEmpty());
}

void TestPublishOptions::passwordFileMustBeARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("device") << "device";
}

void TestPublishOptions::passwordFileMustBeARegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("pw"));
    if (kind == QLatin1String("fifo")) {
        // Nobody ever writes to it: reading it would wait for ever.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pw")));
        // The folder gets 0700 and the fifo 0600, so neither is open to others and only the kind
        // of file can be the reason for the refusal.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    } else {
        // Reading this device never reaches an end or a line break, so looking for its first line
        // would not finish. The kind has to be checked before any reading.
        path = QStringLiteral("/dev/zero");
    }
    QCommandLineParser parser;
    addPublishOptions(parser);
    QVERIFY(parser.parse({QStringLiteral("qev"), QStringLiteral("--mqtt"),
                          QStringLiteral("mqtt://b"), QStringLiteral("--mqtt-user"),
                          QStringLiteral("op"), QStringLiteral("--mqtt-password-file"), path}));
    const PublishOptionsResult r = publishOptionsFrom(parser, QProcessEnvironment());
    QVERIFY(!r.options);
    // The error must name the real cause; advice to change the permissions would not help here.
    QVERIFY2(r.error.contains(path) && r.error.contains(QStringLiteral("not a regular file")),
             qPrintable(r.error));
}

void TestPublishOptions::passwordVariableLeavesTheEnvironment()
{
    // Set in the process itself and not in an object as above, because this test is about what the
    // process keeps and passes on.
    qputenv("QEV_MQTT_PASSWORD", "Env-Secret-7");
    // Start-up without publishing on the command line still takes it.
    QCommandLineParser parser;
    addPublishOptions(parser);
    QVERIFY(parser.parse({QStringLiteral("qev")}));
    // systemEnvironment() returns a copy, so removing the variable from that copy would not be
    // enough. The check on the process below needs it gone from the real environment.
    const PublishOptionsResult none =
        publishOptionsFrom(parser, QProcessEnvironment::systemEnvironment());
    QVERIFY(!none.options);
    QVERIFY(!qEnvironmentVariableIsSet("QEV_MQTT_PASSWORD"));

    // A child started now (the demo simulator) does not inherit it.
    QProcess child;
    // env prints the variables it was started with, which shows exactly what a child process
    // inherits.
    child.start(QStringLiteral("env"), {});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray seen = child.readAllStandardOutput();
    // Proves that the child printed its environment; with empty output the two checks after it
    // would pass without showing anything.
    QVERIFY(seen.contains("PATH="));
    QVERIFY(!seen.contains("QEV_MQTT_PASSWORD"));
    QVERIFY(!seen.contains("Env-Secret-7"));

    // The Publishing dialog's settings, read later, still log in with it.
    PublishSettings later;
    later.broker = QStringLiteral("mqtt://b");
    later.user = QStringLiteral("op");
    // This new copy no longer holds the variable and no password file is named, so the password
    // can only come from what the earlier call remembered.
    const PublishOptionsResult r =
        publishOptionsFrom(later, QProcessEnvironment::systemEnvironment());
    QVERIFY2(r.options, qPrintable(r.error));
    QCOMPARE(r.options->password, QStringLiteral("Env-Secret-7"));
}

QTEST_GUILESS_MAIN(TestPublishOptions)
#include "tst_publishoptions.moc"
