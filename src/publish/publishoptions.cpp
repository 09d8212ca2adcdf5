// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishoptions.h"

#include "core/secretfile.h"
#include "settings/settings.h"
#include "topics.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns either the command line or the saved settings into one checked set of publishing options.
// Both overloads of publishOptionsFrom first move the password variable out of the process
// environment, then hand their raw strings to checkedOptions, which parses the broker address,
// checks the station name and the files, and finds the password. The checks stop at the first
// failure, so a result holds options or an error text, not both, and neither when no broker is
// named. The password taken from the environment is the one piece of state kept between calls.
const QString PasswordVariable = QStringLiteral("QEV_MQTT_PASSWORD");

const QCommandLineOption
    MqttOption(QStringLiteral("mqtt"),
               QStringLiteral("Publish every reading to the MQTT broker at "
                              "URL (mqtt://host[:port] or mqtts://host[:port])."),
               QStringLiteral("URL"));
const QCommandLineOption StationOption(QStringLiteral("station"),
                                       QStringLiteral("The station's name in the topics "
                                                      "qev/NAME/... (default: the host name)."),
                                       QStringLiteral("NAME"));
const QCommandLineOption UserOption(QStringLiteral("mqtt-user"),
                                    QStringLiteral("Log in to the broker as USER; the password "
                                                   "comes from QEV_MQTT_PASSWORD or "
                                                   "--mqtt-password-file."),
                                    QStringLiteral("USER"));
const QCommandLineOption CaOption(QStringLiteral("mqtt-ca"),
                                  QStringLiteral("Trust the broker certificates signed by the CA "
                                                 "certificates in FILE (mqtts only; default: the "
                                                 "system's CA store)."),
                                  QStringLiteral("FILE"));
const QCommandLineOption PasswordFileOption(
    QStringLiteral("mqtt-password-file"),
    QStringLiteral("Read the broker password from the first line of FILE, which only you may "
                   "read."),
    QStringLiteral("FILE"));
const QCommandLineOption DiscoveryOption(
    QStringLiteral("ha-discovery"),
    QStringLiteral("Also publish Home Assistant MQTT discovery configs for the sensors."));

// A static inside the function, so the string is built on first use, and takePasswordVariable and
// passwordFrom reach the same one through the reference.
QString &takenPassword()
{
    static QString password;
    return password;
}

// The password variable leaves the process environment the first time
// publishing looks (at start-up, reading the command line), so the demo
// simulator and any other child never inherit it; it stays in memory for the
// run, for the settings read later.
void takePasswordVariable()
{
    // A second call finds the variable gone and stops here; going on would overwrite the password
    // kept by the first call with an empty one.
    if (!qEnvironmentVariableIsSet("QEV_MQTT_PASSWORD"))
        return;
    // Copied before the unset, as afterwards there is nothing left to read.
    takenPassword() = qEnvironmentVariable("QEV_MQTT_PASSWORD");
    qunsetenv("QEV_MQTT_PASSWORD");
}

// The environment passed in wins over the password kept in memory. contains() decides and not the
// value, so a variable set to nothing gives an empty password instead of falling back.
QString passwordFrom(const QProcessEnvironment &environment)
{
    // A snapshot taken after the variable left holds it no more.
    return environment.contains(PasswordVariable) ? environment.value(PasswordVariable)
                                                  : takenPassword();
}

// The checks both sources share, and the password.
PublishOptionsResult checkedOptions(const QString &url, const QString &station, const QString &user,
                                    const QString &caFile, const QString &passwordFile,
                                    bool discovery, const QProcessEnvironment &environment)
{
    PublishOptionsResult result;
    QString why;
    const auto address = parseBrokerUrl(url, &why);
    if (!address) {
        result.error = why;
        return result;
    }
    PublishOptions o;
    o.host = address->host;
    o.port = address->port;
    o.tls = address->tls;
    // The host name passes through the same check as a name the user typed, so a host name that
    // does not fit a topic ends in an error too.
    o.station = station.isEmpty() ? defaultStation() : station;
    const QString stationWhy = Topics::stationProblem(o.station);
    if (!stationWhy.isEmpty()) {
        result.error =
            QStringLiteral("Cannot publish as station \"%1\": %2.").arg(o.station, stationWhy);
        return result;
    }
    if (!caFile.isEmpty()) {
        if (!o.tls) {
            result.error = QStringLiteral("A CA file (%1) needs an mqtts:// broker.").arg(caFile);
            return result;
        }
        // Tests only that the file can be read; what is in it is not looked at here.
        if (!QFileInfo(caFile).isReadable()) {
            result.error = QStringLiteral("Cannot read the CA file %1.").arg(caFile);
            return result;
        }
        o.caFile = caFile;
    }
    o.user = user;
    // The file goes before the variable: once one is named, a failure to read it is an error, with
    // no second try through the environment.
    if (!passwordFile.isEmpty()) {
        if (user.isEmpty()) {
            result.error = QStringLiteral("A broker password needs a user (--mqtt-user).");
            return result;
        }
        const auto password = readPasswordFile(passwordFile, &why);
        if (!password) {
            result.error = why;
            return result;
        }
        o.password = *password;
    } else if (!user.isEmpty()) {
        // Reached with a user and no password file. With no password anywhere this stays empty and
        // is no error, so a login by user name alone is possible.
        o.password = passwordFrom(environment);
    }
    o.haDiscovery = discovery;
    // Built from the resolved station, so a station named by default gets its queue folder from
    // the host name.
    o.queueFolder = defaultQueueFolder(o.station);
    result.options = o;
    return result;
}

} // namespace

QString PublishOptions::brokerText() const
{
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), h)
        .arg(port);
}

std::optional<BrokerAddress> parseBrokerUrl(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<BrokerAddress> {
        if (error)
            *error = QStringLiteral("The broker address \"%1\" %2; give mqtt://host[:port] or "
                                    "mqtts://host[:port].")
                         .arg(text, why);
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Asked before isValid(), since an empty QUrl is invalid as well and would be reported as no
    // URL.
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("is empty"));
    if (!url.isValid())
        return fail(QStringLiteral("is no URL"));
    BrokerAddress a;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mqtt")
        a.tls = false;
    else if (scheme == u"mqtts")
        a.tls = true;
    else
        return fail(QStringLiteral("has no mqtt:// or mqtts:// in front"));
    if (!url.userInfo().isEmpty()) {
        // Not echoed: it may hold a password.
        if (error)
            *error = QStringLiteral("The broker address may not hold a user or password; give "
                                    "the user with --mqtt-user and the password in "
                                    "QEV_MQTT_PASSWORD or a password file.");
        return std::nullopt;
    }
    if (url.host().isEmpty())
        return fail(QStringLiteral("names no host"));
    // A lone slash after the host is harmless and let through. A longer path, a query or a
    // fragment is refused, as dropping it silently would hide a mistyped address.
    if (!(url.path().isEmpty() || url.path() == u"/") || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("has more than a host and a port"));
    a.host = url.host();
    // The default stands in only when the address gives no port. An explicit port 0 is not
    // replaced by it and fails the range check below.
    a.port = url.port(a.tls ? 8883 : 1883);
    if (a.port < 1 || a.port > 65535)
        return fail(QStringLiteral("has no usable port"));
    return a;
}

void addPublishOptions(QCommandLineParser &parser)
{
    // Must happen before the parser processes the arguments; publishOptionsFrom asks for the
    // values through these same option objects.
    parser.addOptions(
        {MqttOption, StationOption, UserOption, CaOption, PasswordFileOption, DiscoveryOption});
}

PublishOptionsResult publishOptionsFrom(const QCommandLineParser &parser,
                                        const QProcessEnvironment &environment)
{
    // Done before looking at --mqtt, so the variable leaves the environment even when publishing
    // stays off.
    takePasswordVariable();
    if (!parser.isSet(MqttOption)) {
        // An option that means nothing without a broker is an error, not ignored. The first one
        // set in this order is named: with --mqtt-user and --station both given, the text speaks
        // of --station.
        for (const QCommandLineOption *o :
             {&StationOption, &UserOption, &CaOption, &PasswordFileOption, &DiscoveryOption}) {
            if (parser.isSet(*o))
                return {std::nullopt,
                        QStringLiteral("--%1 needs --mqtt URL.").arg(o->names().first())};
        }
        return {};
    }
    return checkedOptions(parser.value(MqttOption), parser.value(StationOption),
                          parser.value(UserOption), parser.value(CaOption),
                          parser.value(PasswordFileOption), parser.isSet(DiscoveryOption),
                          environment);
}

PublishOptionsResult publishOptionsFrom(const PublishSettings &settings,
                                        const QProcessEnvironment &environment)
{
    takePasswordVariable();
    // A broker of blanks counts as none. Unlike on the command line, the other fields may stay
    // filled in while publishing is off.
    if (settings.broker.trimmed().isEmpty())
        return {};
    return checkedOptions(settings.broker, settings.station, settings.user, settings.caFile,
                          settings.passwordFile, settings.haDiscovery, environment);
}

std::optional<QString> readPasswordFile(const QString &path, QString *error)
{
    return readSecretFile(path, error);
}

QString defaultStation()
{
    return QHostInfo::localHostName();
}

QString defaultQueueFolder(const QString &station)
{
    // Topic levels may hold characters a file name may not.
    QString name;
    // Replaces each character outside letters, digits and "-_." by an underscore, so "lab/east 1"
    // becomes "lab_east_1" and stays a single folder level.
    for (QChar c : station)
        name += c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' ? c : QChar(u'_');
    // Keeps the name from being "." or "..", which would lead to another folder: ".." becomes
    // "_..".
    if (name.startsWith(u'.'))
        name.prepend(u'_');
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/publish-queue/") + name;
}

// Takes the values as they come, unchecked; checkedOptions judges them once publishOptionsFrom
// makes options of them.
PublishSettings PublishSettings::load(const Settings &settings)
{
    using namespace SettingKeys;
    PublishSettings s;
    s.broker = settings.value(Broker).toString();
    s.station = settings.value(Station).toString();
    s.user = settings.value(BrokerUser).toString();
    s.caFile = settings.value(CaFile).toString();
    s.passwordFile = settings.value(PasswordFile).toString();
    s.haDiscovery = settings.value(HaDiscovery).toBool();
    return s;
}

// Writes the same keys that load() reads, so a new field has to be added in both.
void PublishSettings::save(Settings &settings) const
{
    using namespace SettingKeys;
    settings.setValue(Broker, broker);
    settings.setValue(Station, station);
    settings.setValue(BrokerUser, user);
    settings.setValue(CaFile, caFile);
    settings.setValue(PasswordFile, passwordFile);
    settings.setValue(HaDiscovery, haDiscovery);
}
