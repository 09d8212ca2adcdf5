// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "fleetrun.h"
#include "reviewoptions.h"

#include "alarms/alarmstore.h"
#include "calibration/calibrationhistory.h"
#include "calibration/historykey.h"
#include "core/apptexts.h"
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

const QString PortOption = QStringLiteral("port");
const QString DemoOption = QStringLiteral("demo");
const QString UnattendedOption = QStringLiteral("unattended");
const QString VerifyHistoryOption = QStringLiteral("verify-history");
const QString HistoryKeyOption = QStringLiteral("history-key");
const QString AgainstOption = QStringLiteral("against");
const QString AlarmsOption = QStringLiteral("alarms");

// QApplication takes these from argv itself (-platform offscreen, -style
// Fusion, ...); the parser only has to let them pass. --help-all lists them.
struct QtOption
{
    const char *name;
    const char *valueName; // nullptr: takes no value
    const char *meaning;
};
constexpr QtOption QtOptions[] = {
    {"platform", "NAME", "the window system plugin (xcb, wayland, offscreen)"},
    {"platformpluginpath", "PATH", "where to look for window system plugins"},
    {"platformtheme", "NAME", "the platform theme"},
    {"plugin", "NAME", "an additional plugin to load"},
    {"qwindowgeometry", "GEOMETRY", "the main window's geometry (WxH+X+Y)"},
    {"qwindowicon", "FILE", "the windows' icon"},
    {"qwindowtitle", "TITLE", "the first window's title"},
    {"display", "DISPLAY", "the X display to use"},
    {"geometry", "GEOMETRY", "as -qwindowgeometry (X11)"},
    {"style", "NAME", "the widget style (Fusion, Windows)"},
    {"stylesheet", "FILE", "a Qt style sheet for the widgets"},
    {"session", "ID", "restore the session ID"},
    {"reverse", nullptr, "lay the windows out right to left"},
    {"widgetcount", nullptr, "print how many widgets were left at the end"},
    {"nograb", nullptr, "never grab the mouse or the keyboard"},
    {"dograb", nullptr, "grab even under a debugger"},
    {"sync", nullptr, "run X11 calls synchronously, for debugging"},
};

// The port the Comm Port box would open for the same entry.
bool readPort(const QString &value, CommandLine &line, QString &error)
{
    const QString text = value.trimmed();
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber) {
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
    line.portDevice = device;
    return true;
}

void print(FILE *to, const QString &text)
{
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
    const QString keyFile = asked.keyFile.isEmpty()
                                ? Settings().value(SettingKeys::HistoryKeyFile).toString()
                                : asked.keyFile;
    if (!keyFile.isEmpty()) {
        std::variant<QByteArray, QString> key = HistoryKey::read(keyFile);
        if (const QString *why = std::get_if<QString>(&key)) {
            print(stderr, QStringLiteral("qev: %1\n").arg(*why));
            return CommandLineExit::Usage;
        }
        witness.key = std::move(std::get<QByteArray>(key));
    }
    const ChainCheck check = history.verify(witness);
    witness.key.fill('\0');
    print(stdout, chainReport(check, history.fileName()) + u'\n');
    switch (check.state) {
    case ChainCheck::State::Intact:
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
    return CommandLineExit::HistoryMissing;
}

} // namespace

void addProgramOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Monitor for a water-quality instrument package on a serial line."));
    // -platform and the other options of Qt's own are single-dash words.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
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
    addReviewOptions(parser);
    addPublishOptions(parser);
    addFleetOption(parser);
    for (const QtOption &o : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name));
        if (o.valueName)
            option.setValueName(QString::fromLatin1(o.valueName));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    addProgramOptions(parser);
    ParsedCommandLine parsed;
    const auto fail = [&parsed](const QString &error) {
        parsed.outcome = ParsedCommandLine::Outcome::Error;
        parsed.error = error;
        return parsed;
    };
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
    if (parser.isSet(VerifyHistoryOption)) {
        const QStringList files = parser.positionalArguments();
        if (files.size() > 1)
            return fail(
                QStringLiteral("--verify-history checks one file, not %1.").arg(files.size()));
        for (const QString &option : {HistoryKeyOption, AgainstOption}) {
            if (parser.values(option).size() > 1)
                return fail(QStringLiteral("--%1 given more than once.").arg(option));
        }
        parsed.history.file = files.value(0);
        parsed.history.keyFile = parser.value(HistoryKeyOption);
        if (parser.isSet(AgainstOption)) {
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
    line.reviewFiles = reviewFiles(parser);
    const FleetOptionsResult fleet =
        fleetOptionsFrom(parser, QProcessEnvironment::systemEnvironment());
    if (!fleet.error.isEmpty())
        return fail(fleet.error);
    if (fleet.options) {
        line.fleet = fleet.options;
        return parsed;
    }
    const PublishOptionsResult publish =
        publishOptionsFrom(parser, QProcessEnvironment::systemEnvironment());
    if (!publish.error.isEmpty())
        return fail(publish.error);
    line.publish = publish.options;
    if (parser.isSet(AlarmsOption)) {
        if (parser.values(AlarmsOption).size() > 1)
            return fail(QStringLiteral("--alarms given more than once."));
        const QString file = parser.value(AlarmsOption);
        const AlarmLoadResult loaded = loadAlarmDefinitionsFromFile(file);
        if (!loaded.definitions)
            return fail(QStringLiteral("--alarms %1: %2").arg(file, loaded.error));
        line.alarms = loaded.definitions;
    }
    if (parser.isSet(PortOption)) {
        if (parser.values(PortOption).size() > 1)
            return fail(QStringLiteral("--port given more than once."));
        if (line.demo)
            return fail(QStringLiteral("--demo and --port both name port 1; give one."));
        QString error;
        if (!readPort(parser.value(PortOption), line, error))
            return fail(error);
    }
    return parsed;
}

QString commandLineHelp(const QString &program)
{
    QCommandLineParser parser;
    addProgramOptions(parser);
    // The parser names the program after the application object, which does
    // not exist yet when --help is read.
    const QString text = parser.helpText();
    const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
    QString help = QStringLiteral("Usage: ") + program + text.mid(options);
    help += QStringLiteral("\nEnvironment:\n");
    for (const EnvironmentVariable &v : EnvironmentVariables)
        help +=
            QStringLiteral("  %1  %2\n")
                .arg(QString::fromLatin1(v.name).leftJustified(20), QString::fromUtf8(v.meaning));
    help += QStringLiteral("\nQt's own options are taken too: -platform NAME, -style NAME, ... "
                           "(--help-all lists them).\n"
                           "See qev(1).\n");
    return help;
}

QString commandLineHelpAll(const QString &program)
{
    QString help = commandLineHelp(program);
    help += QStringLiteral("\nQt's own options:\n");
    for (const QtOption &o : QtOptions) {
        QString name = QStringLiteral("-") + QString::fromLatin1(o.name);
        if (o.valueName)
            name += u' ' + QString::fromLatin1(o.valueName);
        help += QStringLiteral("  %1  %2\n")
                    .arg(name.leftJustified(28), QString::fromLatin1(o.meaning));
    }
    return help;
}

const EnvironmentVariable EnvironmentVariables[4] = {
    {"QEV_COMM<N>", "port number N is this device (QEV_COMM1=/dev/ttyUSB0)"},
    {"QEV_MQTT_PASSWORD", "the broker password, when no --mqtt-password-file is given"},
    {"XDG_CONFIG_HOME", "where the settings file lies (~/.config)"},
    {"XDG_DATA_HOME", "where the publishing queue, the calibration history and the alarm journal "
                      "lie (~/.local/share)"},
};

CommandLine commandLineOrExit(int argc, char **argv)
{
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
        break;
    }
    print(stderr, QStringLiteral("qev: %1 (qev --help lists the options)\n").arg(parsed.error));
    std::exit(CommandLineExit::Usage);
}
