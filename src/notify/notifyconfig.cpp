// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifyconfig.h"

#include "core/secretfile.h"
#include "settings/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

using namespace SettingKeys;

// Carries the notification settings between a Settings store and the NotifyConfig used at run
// time, checking them on the way. load() only parses, and gives numbers and priorities it cannot
// read a form that problem() refuses. problem() returns the first thing wrong in words, and
// resolve() runs it before it reads the secrets and builds the configuration. NotifyFile::read()
// checks a file's lines and keys, then sends the file through load() and resolve(), so it obeys
// the same rules as stored settings. save() is the way back and writes the paths of the secret
// files, not their contents.
constexpr int MaxMinutes = 24 * 60;
// Level 0 is told at once, so this allows nine steps of escalation, the last after nine escalation
// times.
constexpr int MaxLevel = 9;

// A list the store split at its commas reads back whole.
QString text(const QVariant &v)
{
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
}

QString storedText(const Settings &s, const SettingKey &key)
{
    // Trimmed, so a value of nothing but spaces counts as not set.
    return text(s.value(key)).trimmed();
}

bool flag(const QString &t)
{
    const QString v = t.trimmed().toLower();
    // Every other text, an empty one included, counts as false.
    return v == u"true" || v == u"yes" || v == u"1" || v == u"on";
}

QString priorityList(const QList<NotifyPriority> &ps)
{
    QStringList names;
    for (NotifyPriority p : ps)
        names << NotifyTexts::priorityName(p);
    return names.join(u',');
}

// Something that ends up in a mail header or a URL: one line, no spaces.
bool plainAddress(const QString &a)
{
    // Exactly one @ with something on both sides. Angle brackets are refused because
    // MailText::compose() puts the address between them, commas and semicolons because they would
    // make it a list. A domain needs no dot, so root@localhost passes.
    static const QRegularExpression form(QStringLiteral("^[^@\\s<>,;\"]+@[^@\\s<>,;\"]+$"));
    return form.match(a).hasMatch();
}

// An empty result means the address is right. The text in what opens the sentence, so callers pass
// it with a capital letter.
QString webUrlProblem(const QString &what, const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != u"http" && scheme != u"https") || u.host().isEmpty())
        return QStringLiteral("%1 \"%2\" is no http:// or https:// address.").arg(what, url);
    // This message does not quote the address, which would repeat the password in it.
    if (!u.userInfo().isEmpty())
        return QStringLiteral("%1 may not hold a user or password; give the token in a file.")
            .arg(what);
    return {};
}

QString mailServerProblem(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Starts with a space because it is appended to a finished sentence.
    const QString give = QStringLiteral(" Give smtp://host:587 (STARTTLS) or smtps://host:465.");
    if (!u.isValid() || (scheme != u"smtp" && scheme != u"smtps") || u.host().isEmpty())
        return QStringLiteral("The mail server \"%1\" is no mail server address.").arg(url) + give;
    if (!u.userInfo().isEmpty())
        return QStringLiteral("The mail server address may not hold a user or password.") + give;
    if (!(u.path().isEmpty() || u.path() == u"/") || u.hasQuery())
        return QStringLiteral("The mail server \"%1\" has more than a host and a port.").arg(url) +
               give;
    return {};
}

QString fileProblem(const QString &what, const QString &path)
{
    // An empty path passes, since it stands for the system's CA store. Only readability is tested
    // here, not what the file holds.
    if (!path.isEmpty() && !QFileInfo(path).isReadable())
        return QStringLiteral("Cannot read the %1 %2.").arg(what, path);
    return {};
}

} // namespace

NotifySettings NotifySettings::load(const Settings &s)
{
    NotifySettings n;
    n.smtpServer = storedText(s, SmtpServer);
    n.smtpUser = storedText(s, SmtpUser);
    n.smtpPasswordFile = storedText(s, SmtpPasswordFile);
    n.smtpAuth = storedText(s, SmtpAuth).toLower();
    n.from = storedText(s, MailFrom);
    n.caFile = storedText(s, NotifyCaFile);
    n.pushForm = storedText(s, PushForm).toLower();
    n.pushTokenFile = storedText(s, PushTokenFile);
    bool ok = false;
    n.escalationMinutes = storedText(s, EscalationMinutes).toInt(&ok);
    // An empty text fails to convert just as a word does. Minus one lies below the smallest
    // allowed value of 1, so it cannot pass for a real setting.
    if (!ok)
        n.escalationMinutes = -1; // told by problem()
    n.heartbeatUrl = storedText(s, HeartbeatUrl);
    n.heartbeatMethod = storedText(s, HeartbeatMethod).toUpper();
    n.heartbeatMinutes = storedText(s, HeartbeatMinutes).toInt(&ok);
    if (!ok)
        n.heartbeatMinutes = -1;
    for (const QString &group : s.groups()) {
        if (!group.startsWith(RecipientGroupPrefix))
            continue;
        Recipient r;
        r.name = group.mid(RecipientGroupPrefix.size());
        const auto get = [&](const QString &key) {
            return text(s.value(SettingKey{group, key, QString()})).trimmed();
        };
        r.email = get(RecipientEmailKey);
        r.pushUrl = get(RecipientPushKey);
        const QString priorities = get(RecipientPrioritiesKey);
        if (!priorities.isEmpty()) {
            // The names listed replace the default of high and medium instead of adding to it.
            r.priorities.clear();
            for (const QString &p : priorities.split(u',', Qt::SkipEmptyParts)) {
                if (const auto pr = NotifyTexts::priorityFromName(p))
                    r.priorities << *pr;
                else
                    r.name.prepend(u'\n'); // marks the recipient as wrong; problem() says why
            }
        }
        r.returns = flag(get(RecipientReturnsKey));
        r.acknowledgements = flag(get(RecipientAcknowledgementsKey));
        r.reports = flag(get(RecipientReportsKey));
        const QString level = get(RecipientLevelKey);
        // No level means 0, while a text such as "two" ends as -1, which problem() refuses. ok is
        // looked at only when there was a text to convert, because otherwise it still holds the
        // result of an earlier number.
        r.level = level.isEmpty() ? 0 : level.toInt(&ok);
        if (!level.isEmpty() && !ok)
            r.level = -1;
        n.recipients << r;
    }
    return n;
}

void NotifySettings::save(Settings &s) const
{
    s.setValue(SmtpServer, smtpServer);
    s.setValue(SmtpUser, smtpUser);
    s.setValue(SmtpPasswordFile, smtpPasswordFile);
    s.setValue(SmtpAuth, smtpAuth);
    s.setValue(MailFrom, from);
    s.setValue(NotifyCaFile, caFile);
    s.setValue(PushForm, pushForm);
    s.setValue(PushTokenFile, pushTokenFile);
    s.setValue(EscalationMinutes, escalationMinutes);
    s.setValue(HeartbeatUrl, heartbeatUrl);
    s.setValue(HeartbeatMethod, heartbeatMethod);
    s.setValue(HeartbeatMinutes, heartbeatMinutes);
    // The old groups go before the new ones are written. Without this a deleted or renamed
    // recipient would keep its group and come back with the next load(); done afterwards, it would
    // remove the groups just written.
    for (const QString &group : s.groups())
        if (group.startsWith(RecipientGroupPrefix))
            s.removeGroup(group);
    for (const Recipient &r : recipients) {
        const QString group = RecipientGroupPrefix + r.name;
        const auto set = [&](const QString &key, const QVariant &v) {
            s.setValue(SettingKey{group, key, QVariant()}, v);
        };
        set(RecipientEmailKey, r.email);
        set(RecipientPushKey, r.pushUrl);
        set(RecipientPrioritiesKey, priorityList(r.priorities));
        set(RecipientReturnsKey, r.returns);
        set(RecipientAcknowledgementsKey, r.acknowledgements);
        set(RecipientReportsKey, r.reports);
        set(RecipientLevelKey, r.level);
    }
}

// Stops at the first thing wrong, recipients first, then mail, CA file, push form, escalation and
// heartbeat. It looks at the disk only to see whether the CA file can be read.
QString NotifySettings::problem() const
{
    bool anyMail = false;
    QSet<QString> names;
    for (const Recipient &r : recipients) {
        // The mark load() puts before the name for each unknown priority. It is tested before the
        // other rules, and trimmed() takes it off again, so the operator sees the name as it was
        // given.
        if (r.name.contains(u'\n'))
            return QStringLiteral("The recipient \"%1\" names a priority other than high, "
                                  "medium and low.")
                .arg(r.name.trimmed());
        if (r.name.trimmed().isEmpty())
            return QStringLiteral("A recipient has no name.");
        // Names must differ because each one forms a settings group in save() and is the key of
        // the recipient's gate in Notifier.
        if (names.contains(r.name))
            return QStringLiteral("Two recipients are named \"%1\".").arg(r.name);
        names.insert(r.name);
        if (r.email.isEmpty() && r.pushUrl.isEmpty())
            return QStringLiteral("The recipient \"%1\" has neither an e-mail address nor a push "
                                  "address.")
                .arg(r.name);
        if (!r.email.isEmpty() && !plainAddress(r.email))
            return QStringLiteral("The e-mail address \"%1\" of \"%2\" is no address "
                                  "(name@example.org).")
                .arg(r.email, r.name);
        // A mail server is required only when somebody is reached by mail. One that is set is
        // checked in any case.
        anyMail = anyMail || !r.email.isEmpty();
        if (!r.pushUrl.isEmpty()) {
            const QString why =
                webUrlProblem(QStringLiteral("The push address of \"%1\"").arg(r.name), r.pushUrl);
            if (!why.isEmpty())
                return why;
        }
        // A recipient without priorities is accepted when it is there for the reports.
        if (r.priorities.isEmpty() && !r.reports)
            return QStringLiteral("The recipient \"%1\" gets no priority and no report.")
                .arg(r.name);
        if (r.level < 0 || r.level > MaxLevel)
            return QStringLiteral("The escalation level of \"%1\" is not a number from 0 to %2.")
                .arg(r.name)
                .arg(MaxLevel);
    }
    if (anyMail && smtpServer.isEmpty())
        return QStringLiteral("Recipients have e-mail addresses, but no mail server is set.");
    if (!smtpServer.isEmpty()) {
        if (const QString why = mailServerProblem(smtpServer); !why.isEmpty())
            return why;
        if (!plainAddress(from))
            return QStringLiteral(
                       "The sender's address \"%1\" is no address (station@example.org).")
                .arg(from);
        // Compared in lower case, as load() leaves it; resolve() turns it into upper case for
        // MailServer. Code that fills the fields itself has to give lower case too.
        if (smtpAuth != u"plain" && smtpAuth != u"login")
            return QStringLiteral("The mail login \"%1\" is neither plain nor login.")
                .arg(smtpAuth);
        // The reverse is allowed: a user without a password file gets the password from the
        // environment in resolve().
        if (!smtpPasswordFile.isEmpty() && smtpUser.isEmpty())
            return QStringLiteral("A mail password needs a mail user.");
    }
    if (const QString why = fileProblem(QStringLiteral("CA file"), caFile); !why.isEmpty())
        return why;
    if (pushForm != u"json" && pushForm != u"text")
        return QStringLiteral("The push form \"%1\" is neither json nor text.").arg(pushForm);
    // The lower bound also keeps Notifier::tick() from dividing by zero; the upper one is a day,
    // 1440 minutes.
    if (escalationMinutes < 1 || escalationMinutes > MaxMinutes)
        return QStringLiteral("The escalation time is not a number of minutes from 1 to %1.")
            .arg(MaxMinutes);
    // Without an address there is no heartbeat, and its method and interval are not looked at.
    if (!heartbeatUrl.isEmpty()) {
        if (const QString why =
                webUrlProblem(QStringLiteral("The heartbeat address"), heartbeatUrl);
            !why.isEmpty())
            return why;
        if (heartbeatMethod != u"GET" && heartbeatMethod != u"POST")
            return QStringLiteral("The heartbeat method \"%1\" is neither GET nor POST.")
                .arg(heartbeatMethod);
        if (heartbeatMinutes < 1 || heartbeatMinutes > MaxMinutes)
            return QStringLiteral("The heartbeat interval is not a number of minutes from 1 to "
                                  "%1.")
                .arg(MaxMinutes);
    }
    return {};
}

// The configuration is set only at the very end, so after any failure result.config is empty;
// callers test that before they use it.
NotifyConfigResult NotifySettings::resolve() const
{
    NotifyConfigResult result;
    // Checked before anything secret is read, so wrong settings end here without touching a
    // password or token.
    result.error = problem();
    if (!result.error.isEmpty())
        return result;
    NotifyConfig c;
    c.mail.url = smtpServer;
    c.mail.user = smtpUser;
    c.mail.auth = smtpAuth.toUpper();
    c.mail.from = from;
    c.mail.caFile = caFile;
    c.push.caFile = caFile;
    c.push.form = pushForm == u"text" ? PushServer::Form::Text : PushServer::Form::Json;
    // Both variables are taken before either file is opened, even if a file then supplies the
    // value. A file that cannot be read therefore does not leave the second variable untaken.
    const QString smtpVariable = takeSecretVariable("QEV_SMTP_PASSWORD");
    const QString pushVariable = takeSecretVariable("QEV_PUSH_TOKEN");
    QString why;
    // A password file goes before the variable, and one that cannot be read is an error, not a
    // reason to fall back. The variable counts only with a user set; without one the password
    // stays empty.
    if (!smtpPasswordFile.isEmpty()) {
        const auto password = readSecretFile(smtpPasswordFile, &why);
        if (!password) {
            result.error = why;
            return result;
        }
        c.mail.password = *password;
    } else if (!smtpUser.isEmpty()) {
        c.mail.password = smtpVariable;
    }
    // The same order as for the password, but the variable needs no other setting beside it.
    if (!pushTokenFile.isEmpty()) {
        const auto token = readSecretFile(pushTokenFile, &why);
        if (!token) {
            result.error = why;
            return result;
        }
        c.push.token = *token;
    } else {
        c.push.token = pushVariable;
    }
    c.recipients = recipients;
    c.escalation = std::chrono::minutes(escalationMinutes);
    c.heartbeat.url = heartbeatUrl;
    c.heartbeat.post = heartbeatMethod == u"POST";
    c.heartbeat.every = std::chrono::minutes(heartbeatMinutes);
    result.config = c;
    return result;
}

namespace NotifyFile {

NotifyConfigResult read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("Cannot read the notifications file %1: %2.")
                                  .arg(path, file.errorString())};
    // These lists must hold the keys that load() reads. A key added there but not here would be
    // refused in a file.
    const QStringList mainKeys{SmtpServer.name,   SmtpUser.name,        SmtpPasswordFile.name,
                               SmtpAuth.name,     MailFrom.name,        NotifyCaFile.name,
                               PushForm.name,     PushTokenFile.name,   EscalationMinutes.name,
                               HeartbeatUrl.name, HeartbeatMethod.name, HeartbeatMinutes.name};
    const QStringList recipientKeys{RecipientEmailKey,
                                    RecipientPushKey,
                                    RecipientPrioritiesKey,
                                    RecipientReturnsKey,
                                    RecipientAcknowledgementsKey,
                                    RecipientReportsKey,
                                    RecipientLevelKey};
    QString group;
    int number = 0;
    // Takes number by reference, so each message names the line being read at that moment; the
    // first line is 1.
    const auto bad = [&](const QString &why) {
        return NotifyConfigResult{std::nullopt,
                                  QStringLiteral("%1, line %2: %3").arg(path).arg(number).arg(why)};
    };
    while (!file.atEnd()) {
        ++number;
        // Trimming comes first, so indented comments and lines ending in CRLF are recognised too.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return bad(QStringLiteral("a group's name ends with ]."));
            group = line.mid(1, line.size() - 2).trimmed();
            // The prefix by itself is refused, because it would give a recipient without a name.
            if (group != NotifyGroup && !(group.startsWith(RecipientGroupPrefix) &&
                                          group.size() > RecipientGroupPrefix.size()))
                return bad(QStringLiteral("\"%1\" is no group of these settings; give [%2] or "
                                          "[%3NAME].")
                               .arg(group, NotifyGroup, RecipientGroupPrefix));
            continue;
        }
        // The first equals sign divides the line, so a value may contain more of them, as a URL
        // with a query does.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return bad(QStringLiteral("\"%1\" is no \"key = value\".").arg(line));
        const QString key = line.left(eq).trimmed();
        if (group.isEmpty())
            return bad(QStringLiteral("\"%1\" comes before any [group].").arg(key));
        const QStringList &known = group == NotifyGroup ? mainKeys : recipientKeys;
        if (!known.contains(key))
            return bad(QStringLiteral("\"%1\" is no key of [%2]; the keys are: %3.")
                           .arg(key, group, known.join(QStringLiteral(", "))));
    }
    // The file is read a second time here, through Settings. The loop above looked only at groups
    // and keys; the values are judged by resolve().
    const Settings settings(path);
    NotifyConfigResult result = NotifySettings::load(settings).resolve();
    // resolve() does not know where the settings came from, so the path is put in front of its
    // message.
    if (!result.config)
        result.error = QStringLiteral("%1: %2").arg(path, result.error);
    return result;
}

} // namespace NotifyFile
