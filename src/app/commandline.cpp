// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "fleetrun.h"
#include "reviewoptions.h"

#include "alarms/alarmstore.h"
#include "calibration/calibrationhistory.h"
#include "calibration/historykey.h"
#include "core/apptexts.h"
#include "core/secretfile.h"
#include "link/portname.h"
#include "publish/queuefiles.h"
#include "settings/settings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <variant>

namespace {

// The names stand without dashes, and are shared by the declaration and the lookup:
// QCommandLineParser only warns at run time when asked for a name that was not declared.
const QString PortOption = QStringLiteral("port");
const QString DemoOption = QStringLiteral("demo");
const QString UnattendedOption = QStringLiteral("unattended");
const QString VerifyHistoryOption = QStringLiteral("verify-history");
const QString HistoryKeyOption = QStringLiteral("history-key");
const QString AgainstOption = QStringLiteral("against");
const QString AlarmsOption = QStringLiteral("alarms");
const QString AcceptCommandsOption = QStringLiteral("accept-commands");
const QString NotifyOption = QStringLiteral("notify");
const QString NotifyTestOption = QStringLiteral("notify-test");

// The port the Comm Port box would open for the same entry.
bool readPort(const QString &value, CommandLine &line, QString &error)
{
    // A number is tried first: "3" is port number 3, and only what toInt() rejects goes on to the
    // device lookup.
    const QString text = value.trimmed();
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber) {
        // The upper bound is 32767, so 0, -1 and 40000 are refused here. A number too big for an
        // int fails toInt() instead and is refused further down as a device.
        if (number < 1 || number > std::numeric_limits<qint16>::max()) {
            error = QStringLiteral("--port %1: a port number is 1 to %2")
                        .arg(text)
                        .arg(std::numeric_limits<qint16>::max());
            return false;
        }
        line.portNumber = number;
        return true;
    }
    const QString device = serialDeviceForEntry(text);
    if (device.isEmpty()) {
        // The entry is already refused; this only picks the message. "ttyUSB7" becomes
        // /dev/ttyUSB7 and, when that does not exist, gets the question about the adapter. A path
        // that exists, or a word such as "foo", gets the general message.
        QString path;
        if (text.startsWith(u'/'))
            path = text;
        else if (text.startsWith(QLatin1String("tty")) && !text.contains(u'/'))
            path = QStringLiteral("/dev/") + text;
        if (!path.isEmpty() && !QFileInfo::exists(path))
            error = QStringLiteral("--port %1: there is no device %2 (is the adapter plugged in?)")
                        .arg(value, path);
        else
            error =
                QStringLiteral("--port %1: neither a port number nor a serial device").arg(value);
        return false;
    }
    // On success either portNumber or portDevice is set, not both; error is written only when the
    // result is false.
    line.portDevice = device;
    return true;
}

void print(FILE *to, const QString &text)
{
    // Written in the locale's encoding, as the arguments are read, and flushed at once so that
    // text on the two streams keeps its order.
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// --verify-history: the report on standard output, the verdict in the exit status.
int verifyHistory(const ParsedCommandLine::HistoryCheck &asked)
{
    const CalibrationHistory history(asked.file.isEmpty() ? CalibrationHistory::defaultFileName()
                                                          : asked.file);
    ChainWitness witness;
    witness.against = asked.against;
    // The option's key file goes before the one in the settings. With neither, the witness keeps
    // an empty key and the check goes on.
    const QString keyFile = asked.keyFile.isEmpty()
                                ? Settings().value(SettingKeys::HistoryKeyFile).toString()
                                : asked.keyFile;
    if (!keyFile.isEmpty()) {
        // read() gives either the key or the reason there is none. A key file that was named but
        // cannot be read ends the run, so the operator does not take a check without the key for
        // one with it.
        std::variant<QByteArray, QString> key = HistoryKey::read(keyFile);
        if (const QString *why = std::get_if<QString>(&key)) {
            print(stderr, QStringLiteral("qev: %1\n").arg(*why));
            return CommandLineExit::Usage;
        }
        // Moved, not copied: QByteArray shares its buffer between copies, and with a second owner
        // the fill() below would detach and clear only its own copy.
        witness.key = std::move(std::get<QByteArray>(key));
    }
    const ChainCheck check = history.verify(witness);
    witness.key.fill('\0');
    print(stdout, chainReport(check, history.fileName()) + u'\n');
    // The state alone does not decide: holds() can turn an intact or torn chain into a broken one,
    // as when no record has the hash given with --against. Scripts rely on the numbers the
    // option's help text lists, so the two must change together.
    switch (check.state) {
    case ChainCheck::State::Intact:
        // A missing or empty file also comes as Intact, since it has no record that could be
        // wrong, so it is sorted out before holds() is asked.
        if (check.missing || check.empty)
            return CommandLineExit::HistoryMissing;
        return check.holds() ? CommandLineExit::Done : CommandLineExit::HistoryBroken;
    case ChainCheck::State::Torn:
        return check.holds() ? CommandLineExit::HistoryTorn : CommandLineExit::HistoryBroken;
    case ChainCheck::State::Broken:
        return CommandLineExit::HistoryBroken;
    case ChainCheck::State::Unreadable:
        break;
    }
    // Only an unreadable history gets here. The switch has no default label, so a compiler can
    // point out a state added later and not handled.
    return CommandLineExit::HistoryMissing;
}

} // namespace

// Declares the options and reads none of them. Those given a value name, such as FILE or HASH,
// take an argument; the others are plain switches. An option added here does nothing until
// parseCommandLine() looks it up.
void addProgramOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Monitor for a water-quality instrument package on a serial line."));
    // -platform and the other options of Qt's own are single-dash words.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // This declares --help-all as well as --help.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        PortOption,
        QStringLiteral("Port 1 is DEVICE (/dev/ttyUSB0, ttyUSB0, a /dev/serial/by-id/ link), "
                       "or the program starts on port number N, as the Comm Port box takes "
                       "them."),
        QStringLiteral("DEVICE|N")));
    parser.addOption(QCommandLineOption(
        DemoOption, QStringLiteral("Port 1 is the bundled module simulator, started and ended with "
                                   "the program: simulated instruments, with every channel and "
                                   "plotting switched on.")));
    parser.addOption(QCommandLineOption(
        UnattendedOption,
        QStringLiteral("Watch unattended for this run: a failure is recorded and never waits "
                       "for an operator, every channel stays on, and a line whose device went "
                       "away is reopened when it is back.")));
    parser.addOption(QCommandLineOption(
        VerifyHistoryOption,
        QStringLiteral("Check the calibration history's chain of records (the program's own, "
                       "or the FILE given after the options), print what it found (the first "
                       "record that is not as written), and end: 0 intact, 1 broken, 3 the "
                       "last line torn, 4 no history or an empty file.")));
    parser.addOption(QCommandLineOption(
        HistoryKeyOption,
        QStringLiteral("With --verify-history: check each record's HMAC with the key in FILE "
                       "(readable only by its owner), instead of the key file the settings "
                       "name."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        AgainstOption,
        QStringLiteral("With --verify-history: the chain must hold a record with this hash (one "
                       "published or printed earlier); says how many records came after it, "
                       "and ends with 1 when none has it."),
        QStringLiteral("HASH")));
    parser.addOption(QCommandLineOption(
        AlarmsOption,
        QStringLiteral("This run's alarm definitions are the ones in FILE (the settings file's "
                       "[alarm.*] groups), instead of the stored ones; a file with a fault is "
                       "refused."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        AcceptCommandsOption,
        QStringLiteral("Take alarm commands (acknowledge, acknowledge all, shelve) from a fleet "
                       "window over the broker for this run; who may send them is the broker's "
                       "ACL. Without it (and its setting), each command is refused.")));
    parser.addOption(QCommandLineOption(
        NotifyOption,
        QStringLiteral("This run tells the recipients in FILE (the settings file's "
                       "[Notifications] and [recipient.*] groups) instead of the stored ones; a "
                       "file with a fault is refused, its line named."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        NotifyTestOption, QStringLiteral("Send a test message to every recipient and end: 0 "
                                         "when each was delivered, 1 when not.")));
    // These groups are declared by their own helpers and mostly read back by reviewFiles(),
    // publishOptionsFrom() and fleetOptionsFrom(). Qt's own options must be declared too, since
    // parse() fails on any option it does not know.
    addReviewOptions(parser);
    addPublishOptions(parser);
    addFleetOption(parser);
    addQtOptions(parser);
}

// Neither prints nor exits: the outcome tells commandLineOrExit() what to do. The order of the
// checks is the order of precedence, and the first that applies returns: a parse error, help,
// version, the history check, a fleet window, then an ordinary run.
ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    addProgramOptions(parser);
    ParsedCommandLine parsed;
    // Returns a copy of the whole result, so that a check can fail in one statement. What was read
    // before the fault stays in it: look at the outcome before using the line.
    const auto fail = [&parsed](const QString &error) {
        parsed.outcome = ParsedCommandLine::Outcome::Error;
        parsed.error = error;
        return parsed;
    };
    // parse() only reports a fault, where process() would print and end the program itself.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.optionNames().contains(QStringLiteral("help-all"))) {
        parsed.outcome = ParsedCommandLine::Outcome::HelpAll;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.outcome = ParsedCommandLine::Outcome::Help;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.outcome = ParsedCommandLine::Outcome::Version;
        return parsed;
    }
    // The history check returns from inside this block, so options for a run, such as --demo, are
    // not looked at beside it. It is also the one mode here that takes a positional argument.
    if (parser.isSet(VerifyHistoryOption)) {
        const QStringList files = parser.positionalArguments();
        if (files.size() > 1)
            return fail(
                QStringLiteral("--verify-history checks one file, not %1.").arg(files.size()));
        // value() gives the last of several, so a repeated option would silently drop the earlier
        // ones.
        for (const QString &option : {HistoryKeyOption, AgainstOption}) {
            if (parser.values(option).size() > 1)
                return fail(QStringLiteral("--%1 given more than once.").arg(option));
        }
        // Without a file this is an empty string, which verifyHistory() takes as the program's own
        // history.
        parsed.history.file = files.value(0);
        parsed.history.keyFile = parser.value(HistoryKeyOption);
        if (parser.isSet(AgainstOption)) {
            // Trimmed and put in lower case, so a hash pasted with blanks around it or in capitals
            // is accepted; the message quotes it as it was typed.
            const QByteArray hash = parser.value(AgainstOption).trimmed().toLatin1().toLower();
            if (!HistoryLine::isHex(hash))
                return fail(QStringLiteral("--against %1: a record's hash is 64 hexadecimal "
                                           "digits.")
                                .arg(parser.value(AgainstOption)));
            parsed.history.against = hash;
        }
        parsed.outcome = ParsedCommandLine::Outcome::VerifyHistory;
        return parsed;
    }
    // Reached only without --verify-history, where these two would have no effect; they are
    // refused so that nobody believes a check was made.
    for (const QString &option : {HistoryKeyOption, AgainstOption}) {
        if (parser.isSet(option))
            return fail(QStringLiteral("--%1 goes with --verify-history.").arg(option));
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.")
                        .arg(parser.positionalArguments().constFirst()));

    CommandLine &line = parsed.line;
    line.demo = parser.isSet(DemoOption);
    line.unattended = parser.isSet(UnattendedOption);
    line.acceptCommands = parser.isSet(AcceptCommandsOption);
    line.reviewFiles = reviewFiles(parser);
    // Out of the environment before any child (the demo's simulator) is started.
    takeSecretVariable("QEV_SMTP_PASSWORD");
    takeSecretVariable("QEV_PUSH_TOKEN");
    const FleetOptionsResult fleet =
        fleetOptionsFrom(parser, QProcessEnvironment::systemEnvironment());
    if (!fleet.error.isEmpty())
        return fail(fleet.error);
    // A fleet run ends the parsing here: the publish, alarm, notification and port options below
    // are not read for it.
    if (fleet.options) {
        line.fleet = fleet.options;
        return parsed;
    }
    const PublishOptionsResult publish =
        publishOptionsFrom(parser, QProcessEnvironment::systemEnvironment());
    if (!publish.error.isEmpty())
        return fail(publish.error);
    // This may be empty, for a run that does not publish; commandLineOrExit() tests it before
    // looking at the queue folder.
    line.publish = publish.options;
    if (parser.isSet(AlarmsOption)) {
        if (parser.values(AlarmsOption).size() > 1)
            return fail(QStringLiteral("--alarms given more than once."));
        // The file is loaded while parsing, so a fault in it comes out as a command-line error and
        // the run does not start with other definitions.
        const QString file = parser.value(AlarmsOption);
        const AlarmLoadResult loaded = loadAlarmDefinitionsFromFile(file);
        if (!loaded.definitions)
            return fail(QStringLiteral("--alarms %1: %2").arg(file, loaded.error));
        line.alarms = loaded.definitions;
    }
    if (parser.isSet(NotifyOption)) {
        if (parser.values(NotifyOption).size() > 1)
            return fail(QStringLiteral("--notify given more than once."));
        // Read at once for the same reason as the alarm file; the error text comes from the
        // reader.
        const NotifyConfigResult read = NotifyFile::read(parser.value(NotifyOption));
        if (!read.config)
            return fail(QStringLiteral("--notify %1").arg(read.error));
        line.notify = read.config;
    }
    line.notifyTest = parser.isSet(NotifyTestOption);
    if (parser.isSet(PortOption)) {
        if (parser.values(PortOption).size() > 1)
            return fail(QStringLiteral("--port given more than once."));
        // Any --port is refused beside --demo, a plain port number as well as a device.
        if (line.demo)
            return fail(QStringLiteral("--demo and --port both name port 1; give one."));
        QString error;
        if (!readPort(parser.value(PortOption), line, error))
            return fail(error);
    }
    return parsed;
}

// Returns only for a run; the other outcomes print and leave through std::exit(). That does not
// destroy this function's local objects, so none of them may hold something that needs its
// destructor.
CommandLine commandLineOrExit(int argc, char **argv)
{
    // Decoded from argv itself, because QCoreApplication::arguments() needs an application object
    // to exist.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::Run:
        // A second program publishing as the same station would have the
        // broker put each off in turn: refused before any window opens.
        if (parsed.line.publish &&
            QueueFiles::FolderLock::heldElsewhere(parsed.line.publish->queueFolder)) {
            print(stderr, QStringLiteral("qev: %1\n")
                              .arg(AppTexts::publishStationInUse(
                                  parsed.line.publish->station, parsed.line.publish->queueFolder)));
            std::exit(CommandLineExit::Usage);
        }
        return parsed.line;
    case ParsedCommandLine::Outcome::Help:
        // The name the program was started by goes into the help; "qev" stands in when argv is
        // empty.
        print(stdout, commandLineHelp(arguments.value(0, QStringLiteral("qev"))));
        std::exit(CommandLineExit::Done);
    case ParsedCommandLine::Outcome::HelpAll:
        print(stdout, commandLineHelpAll(arguments.value(0, QStringLiteral("qev"))));
        std::exit(CommandLineExit::Done);
    case ParsedCommandLine::Outcome::Version:
        print(stdout, QStringLiteral("qev %1\n").arg(QStringLiteral(QEV_VERSION)));
        std::exit(CommandLineExit::Done);
    case ParsedCommandLine::Outcome::VerifyHistory:
        std::exit(verifyHistory(parsed.history));
    case ParsedCommandLine::Outcome::Error:
        // Leaves the switch for the message below, which goes to standard error with the usage
        // status, so a script reading standard output does not get it.
        break;
    }
    print(stderr, QStringLiteral("qev: %1 (qev --help lists the options)\n").arg(parsed.error));
    std::exit(CommandLineExit::Usage);
}
