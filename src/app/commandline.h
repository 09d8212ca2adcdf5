// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmdefinitions.h"
#include "fleet/fleetoptions.h"
#include "notify/notifyconfig.h"
#include "publish/publishoptions.h"

#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

// What the program was asked for on its command line, once every value has
// been checked.
struct CommandLine
{
    // --port N: the port number opened at start instead of 1; 0 when not given.
    int portNumber = 0;
    // --port DEVICE: the device port 1 names (as QEV_COMM1 would); empty when
    // not given.
    QString portDevice;
    // --demo: port 1 is a module simulator the program runs itself.
    bool demo = false;
    // --unattended: this run watches unattended, whatever the stored mode.
    bool unattended = false;
    // --accept-commands: this run takes alarm commands from a fleet window.
    bool acceptCommands = false;
    // --review FILE, as often as given: log files opened in review windows.
    QStringList reviewFiles;
    // --mqtt URL and its companions: publishing for this run.
    std::optional<PublishOptions> publish;
    // --fleet URL and the broker's login: the fleet window alone, no station.
    std::optional<FleetOptions> fleet;
    // --alarms FILE: this run's alarm definitions, read and checked.
    std::optional<AlarmDefinitions> alarms;
    // --notify FILE: this run's recipients and servers, read and checked.
    std::optional<NotifyConfig> notify;
    // --notify-test: a test message to every recipient, and the program ends
    // with its outcome (0 all delivered, 1 not).
    bool notifyTest = false;

    // Only log review was asked for (--review without --port, --demo or
    // --mqtt): the review windows open alone, with no main window and no
    // port, and the program ends with the last of them.
    bool reviewAlone() const
    {
        return !reviewFiles.isEmpty() && !demo && portNumber == 0 && portDevice.isEmpty() &&
               !publish;
    }
};

// Exit codes of a start that ends at the command line.
namespace CommandLineExit {
inline constexpr int Done = 0;  // --help, --version
inline constexpr int Usage = 2; // an unknown option or a value the program cannot use, or
                                // the station given publishes from another program already
// --verify-history: 0 the chain intact, else one of these.
inline constexpr int HistoryBroken = 1;  // a record changed, removed or out of order
inline constexpr int HistoryTorn = 3;    // intact, but the last line cut off as it was written
inline constexpr int HistoryMissing = 4; // no history file, or one that cannot be read
} // namespace CommandLineExit

// Every option the program takes, with its help text. Whoever adds an option
// adds it here, a field for it to CommandLine, and its check to
// parseCommandLine.
void addProgramOptions(QCommandLineParser &parser);

// The outcome of reading the command line, for a caller that decides itself
// what to print and how to end.
struct ParsedCommandLine
{
    enum class Outcome
    {
        Run,
        Help,
        HelpAll, // --help-all: the help and Qt's own options
        Version,
        VerifyHistory, // --verify-history: check the calibration history and end
        Error
    };
    Outcome outcome = Outcome::Run;
    CommandLine line;
    // --verify-history [FILE] [--history-key FILE] [--against HASH]: the
    // history (empty: the program's own), the key file (empty: the one the
    // settings name, if any) and a record's hash published earlier.
    struct HistoryCheck
    {
        QString file;
        QString keyFile;
        QByteArray against;
    } history;
    QString error; // one line, for Outcome::Error
};

// arguments as the system gave them, the program's name first.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// Qt's own options (-platform NAME, -style NAME...), hidden from --help:
// QApplication takes them from argv itself, the parser only lets them pass.
void addQtOptions(QCommandLineParser &parser);
// The usage text --help prints: program is how the program was started.
QString commandLineHelp(const QString &program);
// What --help-all prints: the usage text, then the options of Qt's own that
// the program takes too.
QString commandLineHelpAll(const QString &program);

// The environment variables the program reads, each with what it does, in
// the order --help, the manual page and the README list them.
struct EnvironmentVariable
{
    const char *name;
    const char *meaning;
};
extern const EnvironmentVariable EnvironmentVariables[6];

// Reads argv. --help prints the usage and --version "qev VERSION" on standard
// output and end the process with CommandLineExit::Done; an error prints one
// line on standard error and ends it with CommandLineExit::Usage. Needs no
// application object and opens no window.
CommandLine commandLineOrExit(int argc, char **argv);
