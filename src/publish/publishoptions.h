// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

class QCommandLineParser;
class QProcessEnvironment;
class Settings;

// Where and how readings are published. Built from the command line or from
// the per-user settings; the password only ever lives here, in memory.
struct PublishOptions
{
    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile; // empty: the system's CA store (TLS only)
    QString station;
    QString user;     // empty: no login
    QString password; // never logged, stored or shown
    bool haDiscovery = false;
    // Where state messages wait while the broker is away.
    QString queueFolder;

    // The broker as the operator may read it: no user, never the password.
    QString brokerText() const;
};

// What a command line or the settings turned into: options, an error text
// for the operator, or neither (publishing stays off).
struct PublishOptionsResult
{
    std::optional<PublishOptions> options;
    QString error;
};

// mqtt://host[:port] or mqtts://host[:port]; nothing else, no user or
// password in it (they would end up in the process list and the shell history).
struct BrokerAddress
{
    QString host;
    int port = 0;
    bool tls = false;
};
std::optional<BrokerAddress> parseBrokerUrl(const QString &url, QString *error);

// --mqtt URL, --station NAME, --mqtt-user USER, --mqtt-ca FILE,
// --mqtt-password-file FILE, --ha-discovery.
void addPublishOptions(QCommandLineParser &parser);
// Nothing when --mqtt is not given. The password comes from the file named
// by --mqtt-password-file or else from QEV_MQTT_PASSWORD.
PublishOptionsResult publishOptionsFrom(const QCommandLineParser &parser,
                                        const QProcessEnvironment &environment);

// The first line of a password file, which only its owner may read. Error
// text (without the password) when it cannot be used.
std::optional<QString> readPasswordFile(const QString &path, QString *error);

// The station name when none is given: this machine's host name.
QString defaultStation();
// The user's data folder for the queue of a station.
QString defaultQueueFolder(const QString &station);

// What the Publishing dialog keeps per user, in the program's settings (the
// keys are in settings/settings.h). No password: only where to read it from.
struct PublishSettings
{
    QString broker; // URL; empty: publishing off
    QString station;
    QString user;
    QString caFile;
    QString passwordFile;
    bool haDiscovery = false;

    static PublishSettings load(const Settings &settings);
    // Sets the keys; Settings::save writes them through.
    void save(Settings &settings) const;
};

// Options from the settings: the password from the file they name, else
// from QEV_MQTT_PASSWORD. Neither options nor error when no broker is set.
PublishOptionsResult publishOptionsFrom(const PublishSettings &settings,
                                        const QProcessEnvironment &environment);
