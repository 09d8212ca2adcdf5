// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notifymessage.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class QProcessEnvironment;
class Settings;

// One person or group that is told: by e-mail, by push, or both.
struct Recipient
{
    QString name;
    QString email;   // empty: no e-mail
    QString pushUrl; // the push server's topic URL; empty: no push
    QList<NotifyPriority> priorities{NotifyPriority::High, NotifyPriority::Medium};
    bool returns = false;          // told when an alarm is normal again
    bool acknowledgements = false; // told of every acknowledgement of what it gets
    bool reports = false;          // gets the daily report
    // 0: told at once; 1: when a high alarm has waited one escalation time
    // unacknowledged; 2: after two; ...
    int level = 0;

    bool gets(NotifyPriority p) const { return priorities.contains(p); }
    bool operator==(const Recipient &) const = default;
};

// The submission server: smtp://host[:587] (STARTTLS, required) or
// smtps://host[:465] (TLS from the first byte).
struct MailServer
{
    QString url;
    QString user;
    QString password;                       // never logged, stored or shown
    QString auth = QStringLiteral("PLAIN"); // PLAIN or LOGIN
    QString from;
    QString caFile; // empty: the system's CA store
    bool isSet() const { return !url.isEmpty(); }
};

struct PushServer
{
    enum class Form
    {
        Json, // a JSON object as the body
        Text, // the message as plain text; Title, Priority and Tags as headers
    };
    Form form = Form::Json;
    QString token;  // sent as "Authorization: Bearer"; never logged or shown
    QString caFile; // empty: the system's CA store
};

// The dead man's switch: a URL called every few minutes; URL + "/fail"
// when the station is in trouble.
struct Heartbeat
{
    QString url;
    bool post = false;
    std::chrono::minutes every{5};
};

struct NotifyConfig
{
    MailServer mail;
    PushServer push;
    QList<Recipient> recipients;
    std::chrono::minutes escalation{15};
    Heartbeat heartbeat;

    bool isEmpty() const { return recipients.isEmpty() && heartbeat.url.isEmpty(); }
};
Q_DECLARE_METATYPE(NotifyConfig)

// What the settings (or a file of the same keys) turned into, or what is
// wrong with them, in words for the operator.
struct NotifyConfigResult
{
    std::optional<NotifyConfig> config;
    QString error;
};

// The keys as stored, without secrets: what the window edits.
struct NotifySettings
{
    QString smtpServer;
    QString smtpUser;
    QString smtpPasswordFile;
    QString smtpAuth = QStringLiteral("plain");
    QString from;
    QString caFile;
    QString pushForm = QStringLiteral("json");
    QString pushTokenFile;
    int escalationMinutes = 15;
    QString heartbeatUrl;
    QString heartbeatMethod = QStringLiteral("GET");
    int heartbeatMinutes = 5;
    QList<Recipient> recipients;

    static NotifySettings load(const Settings &settings);
    // Replaces the keys and the recipients' groups; Settings::save writes them.
    void save(Settings &settings) const;
    // Every field checked, the secrets read (files, else QEV_SMTP_PASSWORD
    // and QEV_PUSH_TOKEN).
    NotifyConfigResult resolve() const;
    // The first field found wrong, in words for the operator; empty when
    // all are right. Reads no secret.
    QString problem() const;
};

namespace NotifyFile {
// A file for `--notify FILE`: the settings' groups and keys, one "key = value"
// a line. The first line that is not one, or names a key nobody reads, is
// told with its number.
NotifyConfigResult read(const QString &path);
} // namespace NotifyFile
