// SPDX-License-Identifier: GPL-3.0-or-later
// What --help and --help-all print, and the options of Qt's own the parser
// lets pass.
#include "commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

// QApplication takes these from argv itself (-platform offscreen, -style
// Fusion, ...); the parser only has to let them pass. --help-all lists them.
struct QtOption
{
    const char *name;
    const char *valueName; // nullptr: takes no value
    const char *meaning;
};
// Both addQtOptions and commandLineHelpAll walk this table, so a row added here is let through by
// the parser and listed by --help-all at once, in the order of the rows. Names stand without their
// dash; the listing puts it in front.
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

} // namespace

void addQtOptions(QCommandLineParser &parser)
{
    for (const QtOption &o : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name));
        // A parser option takes a value only once it has a value name. Without one, the Fusion of
        // "-style Fusion" would be read as a positional argument instead of the style's value.
        if (o.valueName)
            option.setValueName(QString::fromLatin1(o.valueName));
        // Hidden options are missing from the parser's helpText(), so commandLineHelpAll writes
        // its own list from the table.
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString commandLineHelp(const QString &program)
{
    QCommandLineParser parser;
    addProgramOptions(parser);
    // The parser names the program after the application object, which does
    // not exist yet when --help is read.
    const QString text = parser.helpText();
    // Everything before " [options]" is the parser's own idea of the usage line's start, and it is
    // replaced by the name passed in. With program "./qev" the text begins "Usage: ./qev
    // [options]"; the blank before the bracket comes along with the part kept.
    const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
    QString help = QStringLiteral("Usage: ") + program + text.mid(options);
    help += QStringLiteral("\nEnvironment:\n");
    // Names are padded to 20 characters, so with the blanks around them each meaning starts in
    // column 24, counted from 0; QEV_MQTT_PASSWORD, at 17, gets three blanks of padding. A name
    // longer than 20 is not cut, it only pushes its own meaning to the right.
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
        // The widest entry, "-qwindowgeometry GEOMETRY", has 25 characters and so fits the 28 of
        // the column. A longer one would put its meaning out of line with the rest.
        help += QStringLiteral("  %1  %2\n")
                    .arg(name.leftJustified(28), QString::fromLatin1(o.meaning));
    }
    return help;
}

// A const array at namespace scope is private to its source file by default; the extern
// declaration in the header, included above, is what lets other files link to it. The size is
// written in both places, so a new row means changing both numbers. With fewer rows than the size,
// the rest would be null pointers and print as blank lines in the help.
const EnvironmentVariable EnvironmentVariables[6] = {
    {"QEV_COMM<N>", "port number N is this device (QEV_COMM1=/dev/ttyUSB0)"},
    {"QEV_MQTT_PASSWORD", "the broker password, when no --mqtt-password-file is given"},
    {"QEV_SMTP_PASSWORD", "the mail server password, when the settings name no password file"},
    {"QEV_PUSH_TOKEN", "the push server's token, when the settings name no token file"},
    {"XDG_CONFIG_HOME", "where the settings file lies (~/.config)"},
    {"XDG_DATA_HOME", "where the publishing queue, the calibration history, the alarm and notes "
                      "journals, the electrode usage, the trend file, the reports and the "
                      "notifications' outbox lie (~/.local/share)"},
};
