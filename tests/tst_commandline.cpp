// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: each option read into what the program does, the errors,
// and the real program's output and exit codes, with no display to open a
// window on. Last, the port the program opens for --port and QEV_COMM1.
#include "app/commandline.h"
#include "core/apptexts.h"
#include "modsimprocess.h"
#include "processes.h"
#include "ptydevice.h"
#include "publish/diskqueue.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Outcome = ParsedCommandLine::Outcome;
Q_DECLARE_METATYPE(Outcome)

namespace {

// The program as run by an operator: no display at all, so any attempt at a
// window would end it with Qt's own error rather than the expected status.
QProcessEnvironment noDisplay(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

QString sourceFile(const char *name)
{
    QFile f(QStringLiteral(SOURCE_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The lines of a section: from its heading line up to the next heading of
// the same kind.
QStringList section(const QString &text, const QString &heading, const QString &nextHeading)
{
    const QStringList lines = text.split(u'\n');
    QStringList out;
    bool in = false;
    for (const QString &line : lines) {
        if (line == heading) {
            in = true;
            continue;
        }
        if (in && line.startsWith(nextHeading))
            break;
        if (in)
            out << line;
    }
    return out;
}

QStringList sorted(QStringList list)
{
    list.removeDuplicates();
    list.sort();
    return list;
}

// The long options --help lists, by the first column of its option lines.
QStringList helpOptions()
{
    const QString help = commandLineHelp(QStringLiteral("qev"));
    static const QRegularExpression line(QStringLiteral("^  (?:-\\w, )?--([a-z][a-z-]*)"),
                                         QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = line.globalMatch(help); it.hasNext();)
        names << it.next().captured(1);
    return sorted(names);
}

// The long options the manual page's OPTIONS section describes, each in the
// line after its .TP.
QStringList manualOptions(const QStringList &options)
{
    static const QRegularExpression option(QStringLiteral("\\\\-\\\\-([a-z][a-z\\\\-]*)"));
    QStringList names;
    for (qsizetype i = 0; i + 1 < options.size(); ++i) {
        if (options[i] != QStringLiteral(".TP"))
            continue;
        for (auto it = option.globalMatch(options[i + 1]); it.hasNext();)
            names << it.next().captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }
    return sorted(names);
}

// The long options in the first column of the README's option table.
QStringList readmeOptions(const QStringList &commandLine)
{
    static const QRegularExpression option(QStringLiteral("`--([a-z][a-z-]*)"));
    QStringList names;
    for (const QString &line : commandLine) {
        if (!line.startsWith(QStringLiteral("| `-")))
            continue;
        const QString first = line.section(u'|', 1, 1);
        for (auto it = option.globalMatch(first); it.hasNext();)
            names << it.next().captured(1);
    }
    return sorted(names);
}
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void helpListsEveryOption();
    void helpAllListsQtsOptions();
    void manualAndReadmeNameWhatHelpNames();
    void fleetTakesTheBrokerAsPublishingDoes_data();
    void fleetTakesTheBrokerAsPublishingDoes();
    void programEndsAtTheCommandLine_data();
    void programEndsAtTheCommandLine();
    void stationPublishedElsewhereIsRefused();
    void portOneReachesTheDevice_data();
    void portOneReachesTheDevice();

private:
    QTemporaryDir m_config;
};

void TestCommandLine::parses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("portNumber");
    QTest::addColumn<QString>("portDevice");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("error"); // a part of the one line

    const QString pty = ptyDevice();
    QVERIFY(!pty.isEmpty());
    const auto row = [](const char *name, const QStringList &args) -> QTestData & {
        return QTest::newRow(name) << (QStringList{QStringLiteral("qev")} + args);
    };
    row("nothing", {}) << Outcome::Run << 0 << QString() << false << QString();
    row("--demo", {"--demo"}) << Outcome::Run << 0 << QString() << true << QString();
    row("--accept-commands", {"--demo", "--accept-commands"})
        << Outcome::Run << 0 << QString() << true << QString();
    row("--port N", {"--port", "3"}) << Outcome::Run << 3 << QString() << false << QString();
    row("--port=N", {"--port=12"}) << Outcome::Run << 12 << QString() << false << QString();
    row("--port highest", {"--port", "32767"})
        << Outcome::Run << 32767 << QString() << false << QString();
    row("--port a device", {"--port", pty}) << Outcome::Run << 0 << pty << false << QString();
    row("Qt's own option passes", {"-platform", "offscreen", "-reverse"})
        << Outcome::Run << 0 << QString() << false << QString();
    row("--help", {"--help"}) << Outcome::Help << 0 << QString() << false << QString();
    row("-h", {"-h"}) << Outcome::Help << 0 << QString() << false << QString();
    row("--version", {"--version"}) << Outcome::Version << 0 << QString() << false << QString();
    row("-v", {"-v"}) << Outcome::Version << 0 << QString() << false << QString();
    row("help wins over a bad value", {"--port", "x", "--help"})
        << Outcome::Help << 0 << QString() << false << QString();
    row("--help-all", {"--help-all"}) << Outcome::HelpAll << 0 << QString() << false << QString();
    row("--verify-history", {"--verify-history"})
        << Outcome::VerifyHistory << 0 << QString() << false << QString();
    row("--verify-history a file, against a hash",
        {"--verify-history", "--against", QString(64, u'A'), "h.jsonl"})
        << Outcome::VerifyHistory << 0 << QString() << false << QString();

    row("unknown option", {"--frobnicate"})
        << Outcome::Error << 0 << QString() << false << "Unknown option 'frobnicate'";
    row("unknown short option", {"-x"})
        << Outcome::Error << 0 << QString() << false << "Unknown option 'x'";
    row("--port without value", {"--port"})
        << Outcome::Error << 0 << QString() << false << "Missing value after '--port'";
    row("--port 0", {"--port", "0"})
        << Outcome::Error << 0 << QString() << false << "a port number is 1 to 32767";
    row("--port negative", {"--port", "-2"})
        << Outcome::Error << 0 << QString() << false << "a port number is 1 to 32767";
    row("--port too high", {"--port", "32768"})
        << Outcome::Error << 0 << QString() << false << "a port number is 1 to 32767";
    row("--port no serial device", {"--port", "/dev/null"})
        << Outcome::Error << 0 << QString() << false << "neither a port number nor a serial device";
    row("--port an adapter unplugged", {"--port", "/dev/ttyUSB-qev-absent"})
        << Outcome::Error << 0 << QString() << false
        << "--port /dev/ttyUSB-qev-absent: there is no device /dev/ttyUSB-qev-absent";
    row("--port a word", {"--port", "fast"})
        << Outcome::Error << 0 << QString() << false
        << "--port fast: neither a port number nor a serial device";
    row("--port twice", {"--port", "1", "--port", "2"})
        << Outcome::Error << 0 << QString() << false << "--port given more than once";
    row("--demo with --port", {"--demo", "--port", "2"})
        << Outcome::Error << 0 << QString() << false << "--demo and --port";
    row("a stray argument", {"/dev/ttyUSB0"})
        << Outcome::Error << 0 << QString() << false << "Unexpected argument '/dev/ttyUSB0'";
    row("--against alone", {"--against", QString(64, u'a')})
        << Outcome::Error << 0 << QString() << false << "--against goes with --verify-history";
    row("--history-key alone", {"--history-key", "k"})
        << Outcome::Error << 0 << QString() << false << "--history-key goes with --verify-history";
    row("--verify-history two files", {"--verify-history", "a.jsonl", "b.jsonl"})
        << Outcome::Error << 0 << QString() << false << "checks one file, not 2";
}

void TestCommandLine::parses()
{
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, outcome);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.outcome, outcome);
    QFETCH(QString, error);
    if (outcome == Outcome::Error) {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        QVERIFY(!parsed.error.contains(u'\n'));
        return;
    }
    QVERIFY(parsed.error.isEmpty());
    QTEST(parsed.line.portNumber, "portNumber");
    QTEST(parsed.line.portDevice, "portDevice");
    QTEST(parsed.line.demo, "demo");
    QCOMPARE(parsed.line.acceptCommands, arguments.contains(QStringLiteral("--accept-commands")));
}

void TestCommandLine::helpListsEveryOption()
{
    const QString help = commandLineHelp(QStringLiteral("/usr/bin/qev"));
    QVERIFY2(help.startsWith(QStringLiteral("Usage: /usr/bin/qev [options]")), qPrintable(help));
    for (const char *option : {"--help", "--version", "--port <DEVICE|N>", "--demo", "QEV_COMM"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    // Qt's own options are taken, and named once, not listed one by one.
    QVERIFY(help.contains(QStringLiteral("-platform NAME")));
    for (const char *option : {"--platform", "--reverse", "--stylesheet"})
        QVERIFY2(!help.contains(QLatin1String(option)), option);
}

void TestCommandLine::helpAllListsQtsOptions()
{
    const QString help = commandLineHelp(QStringLiteral("qev"));
    const QString all = commandLineHelpAll(QStringLiteral("qev"));
    QVERIFY(all.startsWith(help));
    QVERIFY(help.contains(QStringLiteral("--help-all")));
    for (const char *option : {"-platform NAME", "-style NAME", "-stylesheet FILE", "-reverse",
                               "-qwindowgeometry GEOMETRY"})
        QVERIFY2(all.mid(help.size()).contains(QLatin1String(option)), option);
    // Each of Qt's options passes the parser as it is listed.
    QCOMPARE(parseCommandLine(
                 {"qev", "-style", "Fusion", "-qwindowgeometry", "800x600+0+0", "-widgetcount"})
                 .outcome,
             Outcome::Run);
}

void TestCommandLine::manualAndReadmeNameWhatHelpNames()
{
    // The options --help lists are the ones the manual page and the README
    // describe, no more and no fewer.
    const QStringList help = helpOptions();
    for (const char *option :
         {"port", "demo", "alarms", "review", "mqtt", "station", "mqtt-user", "mqtt-password-file",
          "mqtt-ca", "ha-discovery", "verify-history", "help", "help-all", "version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    const QString manual = sourceFile("data/qev.1");
    const QString readme = sourceFile("README.md");
    QVERIFY(!manual.isEmpty() && !readme.isEmpty());
    QCOMPARE(manualOptions(section(manual, QStringLiteral(".SH OPTIONS"), QStringLiteral(".SH"))),
             help);
    const QStringList commandLine =
        section(readme, QStringLiteral("## Command line"), QStringLiteral("## "));
    QCOMPARE(readmeOptions(commandLine), help);

    // Every variable the program reads, in all three.
    const QString helpText = commandLineHelp(QStringLiteral("qev"));
    const QString environment =
        section(manual, QStringLiteral(".SH ENVIRONMENT"), QStringLiteral(".SH")).join(u'\n');
    const QString readmeText = commandLine.join(u'\n');
    for (const EnvironmentVariable &v : EnvironmentVariables) {
        const QString name = QString::fromLatin1(v.name);
        QVERIFY2(helpText.contains(name), v.name);
        QVERIFY2(readmeText.contains(u'`' + name + u'`'), v.name);
        // QEV_COMM<N> is written .BI QEV_COMM N there.
        const QString manName = name.section(u'<', 0, 0);
        QVERIFY2(environment.contains(QRegularExpression(QStringLiteral("^\\.BI? ") +
                                                             QRegularExpression::escape(manName) +
                                                             QStringLiteral("\\b"),
                                                         QRegularExpression::MultilineOption)),
                 v.name);
    }
    // The files an operator looks for: the settings, the queue, the log.
    const QString files =
        section(manual, QStringLiteral(".SH FILES"), QStringLiteral(".SH")).join(u'\n');
    for (const char *file :
         {"Kolmira Science QEV Driver.conf", "[Publishing]", "publish\\-queue", "the log file"})
        QVERIFY2(files.contains(QLatin1String(file)), file);
    // The manual points at what the package installs, not at the sources.
    QVERIFY(!manual.contains(QStringLiteral("in the program's sources")));
}

void TestCommandLine::fleetTakesTheBrokerAsPublishingDoes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("broker"); // empty: refused
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    const QString secret = m_config.filePath(QStringLiteral("fleet-password"));
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("s3cret\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QTest::newRow("plain") << QStringList{"--fleet", "mqtt://broker.example"}
                           << "mqtt://broker.example:1883" << QString() << QString() << QString();
    QTest::newRow("tls, user and password file")
        << QStringList{"--fleet",    "mqtts://broker.example:9000", "--mqtt-user",
                       "supervisor", "--mqtt-password-file",        secret}
        << "mqtts://broker.example:9000"
        << "supervisor"
        << "s3cret" << QString();
    QTest::newRow("no URL") << QStringList{"--fleet", "broker.example"} << QString() << QString()
                            << QString() << "mqtt://";
    QTest::newRow("with --mqtt") << QStringList{"--fleet", "mqtt://a", "--mqtt", "mqtt://a"}
                                 << QString() << QString() << QString() << "takes no --mqtt";
    QTest::newRow("with --demo") << QStringList{"--fleet", "mqtt://a", "--demo"} << QString()
                                 << QString() << QString() << "takes no --demo";
    QTest::newRow("password without user")
        << QStringList{"--fleet", "mqtt://a", "--mqtt-password-file", secret} << QString()
        << QString() << QString() << "needs a user";
}

void TestCommandLine::fleetTakesTheBrokerAsPublishingDoes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, broker);
    const ParsedCommandLine parsed = parseCommandLine(QStringList{"qev"} + arguments);
    if (broker.isEmpty()) {
        QCOMPARE(parsed.outcome, Outcome::Error);
        QFETCH(QString, error);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        return;
    }
    QCOMPARE(parsed.outcome, Outcome::Run);
    QVERIFY(parsed.line.fleet);
    // A fleet run is no station: nothing publishes.
    QVERIFY(!parsed.line.publish);
    QCOMPARE(parsed.line.fleet->brokerText, broker);
    QTEST(parsed.line.fleet->user, "user");
    QTEST(parsed.line.fleet->password, "password");
}

void TestCommandLine::programEndsAtTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outStart"); // empty: nothing on standard output
    QTest::addColumn<QString>("errLine");  // empty: nothing on standard error

    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: " << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: " << QString();
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << "Usage: " << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "qev 1.1\n" << QString();
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << QString()
        << "qev: Unknown option 'frobnicate'. (qev --help lists the options)";
    QTest::newRow("bad port")
        << QStringList{"--port", "0"} << 2 << QString()
        << "qev: --port 0: a port number is 1 to 32767 (qev --help lists the options)";
    QTest::newRow("no value")
        << QStringList{"--port"} << 2 << QString()
        << "qev: Missing value after '--port'. (qev --help lists the options)";
    QTest::newRow("demo and port")
        << QStringList{"--demo", "--port=/dev/null"} << 2 << QString()
        << "qev: --demo and --port both name port 1; give one. (qev --help lists the options)";
    // A FIFO nobody writes to: refused at once rather than waited on.
    const QString fifo = m_config.filePath(QStringLiteral("password-fifo"));
    QFile::remove(fifo);
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("password file a fifo")
        << QStringList{"--mqtt", "mqtt://127.0.0.1",     "--mqtt-user",
                       "op",     "--mqtt-password-file", fifo}
        << 2 << QString()
        << "qev: Cannot use the password file " + fifo +
               ": it is not a regular file (a pipe, a device or a folder). (qev --help lists the "
               "options)";
    // An alarm file with a fault is refused before any window opens, the
    // fault named; a missing one too.
    const QString alarms = m_config.filePath(QStringLiteral("plant-alarms.ini"));
    QFile file(alarms);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[alarm.ph_h]\nlimit=7\n[alarm.ph_l]\nlimit=7.5\n");
    file.close();
    QTest::newRow("alarms out of order")
        << QStringList{"--alarms", alarms} << 2 << QString()
        << "qev: --alarms " + alarms +
               ": [alarm.ph_h] pH: H must be above L. (qev --help lists the options)";
    // What the INI reader would pass over in silence is refused, its line named.
    const auto alarmFile = [this](const char *name, const QByteArray &bytes) {
        const QString path = m_config.filePath(QLatin1String(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *fault;
    } badFiles[] = {
        {"garbage.ini", "some words an editor left\n", "line 1: not key=value"},
        {"bytes.ini", QByteArray("\x8f\x00\xff\x13[\xc3", 6), "line 1: not text"},
        {"unclosed.ini", "; the plant's limits\n[alarm.therm1_h\nlimit=30\n",
         "line 2: [alarm.therm1_h: a group ends with ]"},
        {"empty.ini", "", "line 1: the file ends with no alarm group in it"},
        {"comments.ini", "; nothing yet\n\n", "line 2: the file ends with no alarm group in it"},
        {"not-a-tag.ini", "[alarm.ph_h]\nlimit=8\n[alarm.ph_hhh]\nlimit=9\n",
         "line 3: [alarm.ph_hhh]: no such alarm (a limit is <quantity>_<hh|h|l|ll>, quantities: "
         "ph, ph_mv, therm1 to therm3, flow_hz, flow_lpm, total_lph; a system alarm is comm, "
         "stale, line_lost, log_stopped, publish_dropping, journal_failed, calibration_due, "
         "frozen)"},
        {"other-group.ini", "[General]\nlimit=8\n",
         "line 1: [General]: no such alarm (a limit is <quantity>_<hh|h|l|ll>, quantities: ph, "
         "ph_mv, therm1 to therm3, flow_hz, flow_lpm, total_lph; a system alarm is comm, stale, "
         "line_lost, log_stopped, publish_dropping, journal_failed, calibration_due, frozen)"},
        {"unknown-key.ini", "[alarm.ph_h]\nlimit=8\ndeadbnd=0.1\n",
         "line 3: [alarm.ph_h] deadbnd: no such key (limit, deadband, on-delay, off-delay, "
         "priority, latching)"},
        {"system-key.ini", "[alarm.comm]\r\nenabled=true\r\nlimit=3\r\n",
         "line 3: [alarm.comm] limit: no such key (enabled, on-delay, priority)"},
        {"key-first.ini", "limit=8\n[alarm.ph_h]\nlimit=8\n",
         "line 1: limit= is in no alarm group"},
    };
    for (const auto &bad : badFiles) {
        const QString path = alarmFile(bad.name, bad.bytes);
        QTest::newRow(bad.name) << QStringList{"--alarms", path} << 2 << QString()
                                << "qev: --alarms " + path + ": " + QLatin1String(bad.fault) +
                                       " (qev --help lists the options)";
    }
    const QString missing = m_config.filePath(QStringLiteral("no-such-alarms.ini"));
    QTest::newRow("alarms file missing")
        << QStringList{"--alarms", missing} << 2 << QString()
        << "qev: --alarms " + missing + ": no such file (qev --help lists the options)";
}

void TestCommandLine::programEndsAtTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outStart);
    QFETCH(QString, errLine);
    QProcess qev;
    qev.setProcessEnvironment(noDisplay(m_config.path()));
    qev.start(QStringLiteral(QEV_PATH), arguments);
    QVERIFY(qev.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(qev.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(qev.readAllStandardError());
    QVERIFY2(qev.exitStatus() == QProcess::NormalExit, qPrintable(err));
    QTEST(qev.exitCode(), "exitCode");
    if (outStart.endsWith(u'\n'))
        QCOMPARE(out, outStart);
    else if (outStart.isEmpty())
        QCOMPARE(out, QString());
    else
        QVERIFY2(out.startsWith(outStart), qPrintable(out));
    QCOMPARE(err, errLine.isEmpty() ? QString() : errLine + u'\n');
}

void TestCommandLine::stationPublishedElsewhereIsRefused()
{
    // Another program has the station's queue (this test, here).
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("qev/publish-queue/tank12"));
    DiskQueue held(folder);
    QVERIFY(held.open());
    QProcess qev;
    QProcessEnvironment env = noDisplay(m_config.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    qev.setProcessEnvironment(env);
    qev.start(QStringLiteral(QEV_PATH),
              {QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1"),
               QStringLiteral("--station"), QStringLiteral("tank12")});
    QVERIFY(qev.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(qev.readAllStandardError());
    QVERIFY2(qev.exitStatus() == QProcess::NormalExit, qPrintable(err));
    QCOMPARE(qev.exitCode(), 2);
    QCOMPARE(err, QStringLiteral("qev: ") +
                      AppTexts::publishStationInUse(QStringLiteral("tank12"), folder) + u'\n');
    QCOMPARE(qev.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::portOneReachesTheDevice_data()
{
    QTest::addColumn<int>("simulatorPort"); // the QEV_COMM<N> the simulator's link is in
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("QEV_COMM1, no option") << 1 << QStringList{};
    QTest::newRow("--port N reaches QEV_COMM<N>") << 7 << QStringList{"--port", "7"};
    // The link goes into an unused variable; only the option names it.
    QTest::newRow("--port DEVICE") << 9 << QStringList{"--port", "LINK"};
}

void TestCommandLine::portOneReachesTheDevice()
{
    QFETCH(int, simulatorPort);
    QFETCH(QStringList, arguments);
    ModsimProcess sim(simulatorPort);
    QVERIFY(sim.start());
    arguments.replaceInStrings(QStringLiteral("LINK"), sim.linkPath());

    QProcess qev;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_config.filePath(QStringLiteral("data")));
    qev.setProcessEnvironment(env);
    qev.setProcessChannelMode(QProcess::ForwardedChannels);
    qev.start(QStringLiteral(QEV_PATH), arguments);
    QVERIFY(qev.waitForStarted(30000));
    // The port opens at start-up, before any message could be shown.
    QTRY_VERIFY_WITH_TIMEOUT(Processes::holdsOpen(qev.processId(), sim.linkPath()), 30000);
    qev.terminate();
    QVERIFY(qev.waitForFinished(30000));
    QCOMPARE(qev.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
