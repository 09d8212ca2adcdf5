// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmcommand.h"

#include "alarmengine.h"
#include "core/utctime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

// Turns a JSON body into an alarm command or a reason for refusing it, builds the JSON answer, and
// keeps one command from being taken twice. The reader checks size and syntax first, then field by
// field, and stops at the first fault; what it read goes on to the answer whether or not a command
// came out of it. The gate is a separate step that judges a command already read, by its age and
// its request id. Its hash and its queue hold the same ids and must change together.
const QString ActionKey = QStringLiteral("action");
const QString TagKey = QStringLiteral("tag");
const QString NoteKey = QStringLiteral("note");
const QString MinutesKey = QStringLiteral("minutes");
const QString LoginKey = QStringLiteral("login");
const QString HostKey = QStringLiteral("host");
const QString RequestIdKey = QStringLiteral("request_id");
const QString SentKey = QStringLiteral("sent");

// Read in both directions: by actionName() and by the name lookup in read(). An action without a
// row here is refused as unknown and has an empty name; the list in the refusal text of read() is
// kept by hand.
constexpr std::pair<AlarmCommand::Action, const char *> ActionNames[] = {
    {AlarmCommand::Action::Acknowledge, "acknowledge"},
    {AlarmCommand::Action::AcknowledgeAll, "acknowledge_all"},
    {AlarmCommand::Action::Shelve, "shelve"},
};

// A character that would let a text pose as another line or another order
// of words in the journal and the list: controls, format characters (the
// direction overrides), line and paragraph separators.
bool unprintable(QChar c)
{
    // The test sees one UTF-16 unit at a time, so either half of a surrogate pair counts as
    // unprintable and a character outside the basic plane, such as an emoji, is refused.
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool printable(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), unprintable);
}

// A text field: absent is an empty text when allowed; anything but a text
// is refused.
std::optional<QString> text(const QJsonObject &o, const QString &key, bool required,
                            QString &refusal)
{
    // A missing key gives Undefined, but a JSON null does not: it passes both tests for a missing
    // field and is refused as not a text, even where the field is optional.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() && !required)
        return QString();
    if (v.isUndefined()) {
        refusal = QStringLiteral("\"%1\" is missing").arg(key);
        return std::nullopt;
    }
    if (!v.isString()) {
        refusal = QStringLiteral("\"%1\" is not a text").arg(key);
        return std::nullopt;
    }
    return v.toString();
}

QString loginProblem(const QString &login)
{
    if (login.isEmpty())
        return QStringLiteral("\"login\" is empty");
    if (login.size() > AlarmCommands::MaxLoginLength)
        return QStringLiteral("\"login\" is longer than %1 characters")
            .arg(AlarmCommands::MaxLoginLength);
    // "@" and spaces would let a login write the rest of the journal's who.
    for (const QChar c : login) {
        // isSpace() also finds spaces that are not control characters, such as the no-break space.
        if (unprintable(c) || c.isSpace() || c == u'@')
            return QStringLiteral("\"login\" holds a space, an \"@\" or a control character");
    }
    return {};
}

QString hostProblem(const QString &host)
{
    if (host.isEmpty())
        return QStringLiteral("\"host\" is empty");
    if (host.size() > AlarmCommands::MaxHostLength)
        return QStringLiteral("\"host\" is longer than %1 characters")
            .arg(AlarmCommands::MaxHostLength);
    for (const QChar c : host) {
        // Spelled out as ASCII ranges because QChar's own letter test would also accept letters of
        // other scripts. A colon is not in the set, so an IPv6 address is refused.
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
        if (!allowed)
            return QStringLiteral("\"host\" is no host name (letters, digits, \".\", \"-\", "
                                  "\"_\")");
    }
    return {};
}

} // namespace

namespace AlarmCommands {

QString actionName(AlarmCommand::Action action)
{
    for (const auto &[a, name] : ActionNames) {
        if (a == action)
            return QString::fromLatin1(name);
    }
    return {};
}

Reading read(const QByteArray &payload, const std::function<bool(const QString &)> &knownTag)
{
    Reading r;
    // Tested before parsing, so an oversized body costs no parse; its answer then carries no
    // request id, action or tag.
    if (payload.size() > MaxPayloadBytes) {
        r.refusal = QStringLiteral("the command is larger than %1 bytes").arg(MaxPayloadBytes);
        return r;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError) {
        r.refusal = QStringLiteral("the command is not JSON (%1 at byte %2)")
                        .arg(error.errorString())
                        .arg(error.offset);
        return r;
    }
    if (!doc.isObject()) {
        r.refusal = QStringLiteral("the command is not a JSON object");
        return r;
    }
    const QJsonObject o = doc.object();
    // What the answer repeats, as far as the fields are texts at all.
    r.requestId = o.value(RequestIdKey).toString();
    // Filled before any field is checked, so that a refusal further down can still name the
    // command it answers. A field that is not a text gives an empty one here.
    r.action = o.value(ActionKey).toString();
    r.tag = o.value(TagKey).toString();

    AlarmCommand c;
    // An alias for the refusal in the result: whatever is written to it is what an early return
    // hands back, with the command still unset.
    QString &why = r.refusal;
    const std::optional<QString> requestId = text(o, RequestIdKey, true, why);
    if (!requestId)
        return r;
    // Without braces, in the one form a replay must repeat exactly.
    const QUuid uuid = QUuid::fromString(*requestId);
    // QUuid also reads other spellings, so the length and the round trip through toString() pin
    // the form. toString() writes lower case, hence the lowered copy in the comparison: capitals
    // are accepted.
    if (requestId->size() != 36 || uuid.isNull() ||
        uuid.toString(QUuid::WithoutBraces) != requestId->toLower()) {
        why = QStringLiteral("\"request_id\" is no UUID");
        return r;
    }
    // Kept in lower case because the gate compares ids as plain text; the same id sent again in
    // capitals must still match.
    c.requestId = requestId->toLower();

    const std::optional<QString> sent = text(o, SentKey, true, why);
    if (!sent)
        return r;
    c.sent = fromUtcText(*sent);
    if (!c.sent.isValid()) {
        why = QStringLiteral("\"sent\" is no UTC time (yyyy-MM-ddTHH:mm:ss.zzzZ)");
        return r;
    }

    const std::optional<QString> action = text(o, ActionKey, true, why);
    if (!action)
        return r;
    // The command starts out as Acknowledge, so without this flag an unknown name would pass for
    // an acknowledgement.
    bool known = false;
    for (const auto &[a, name] : ActionNames) {
        if (*action == QLatin1String(name)) {
            c.action = a;
            known = true;
        }
    }
    if (!known) {
        why = QStringLiteral("unknown action \"%1\" (acknowledge, acknowledge_all, shelve)")
                  .arg(action->left(40));
        return r;
    }

    const bool all = c.action == AlarmCommand::Action::AcknowledgeAll;
    const std::optional<QString> tag = text(o, TagKey, !all, why);
    if (!tag)
        return r;
    // Refused rather than ignored: a sender who named one alarm would otherwise acknowledge all of
    // them.
    if (all && !tag->isEmpty()) {
        why = QStringLiteral("acknowledge_all takes no tag");
        return r;
    }
    // An empty tag gets this far when the field is present, so knownTag must cope with any text,
    // the empty one included.
    if (!all && !knownTag(*tag)) {
        why = QStringLiteral("no alarm \"%1\" is defined at this station").arg(tag->left(40));
        return r;
    }
    c.tag = *tag;

    if (c.action == AlarmCommand::Action::Shelve) {
        const QJsonValue minutes = o.value(MinutesKey);
        // The NaN default makes a missing or non-numeric value fail the tests below. 30 and 30.0
        // pass; 30.5 does not, since its floor is 30.
        const double m = minutes.toDouble(std::nan(""));
        if (!minutes.isDouble() || !std::isfinite(m) || m != std::floor(m)) {
            why = QStringLiteral("\"minutes\" is not a whole number");
            return r;
        }
        // The range is tested on the double, before the cast: 1e300 is finite and whole, but
        // converting it to int would be undefined.
        if (m < double(AlarmEngine::MinShelf.count()) ||
            m > double(AlarmEngine::MaxShelf.count())) {
            why = QStringLiteral("a shelf lasts %1 to %2 minutes")
                      .arg(AlarmEngine::MinShelf.count())
                      .arg(AlarmEngine::MaxShelf.count());
            return r;
        }
        c.shelf = std::chrono::minutes(static_cast<int>(m));
    }

    const std::optional<QString> note = text(o, NoteKey, false, why);
    if (!note)
        return r;
    if (note->size() > MaxNoteLength || !printable(*note)) {
        why = QStringLiteral("\"note\" is longer than %1 characters or holds a control character")
                  .arg(MaxNoteLength);
        return r;
    }
    c.note = *note;

    const std::optional<QString> login = text(o, LoginKey, true, why);
    if (!login)
        return r;
    // The assignment also runs on success and then leaves the refusal empty.
    if (why = loginProblem(*login); !why.isEmpty())
        return r;
    c.login = *login;
    const std::optional<QString> host = text(o, HostKey, true, why);
    if (!host)
        return r;
    if (why = hostProblem(*host); !why.isEmpty())
        return r;
    c.host = *host;

    // Set only here, after the last check, so a command that is present has passed every one of
    // them and its refusal is empty.
    r.command = std::move(c);
    return r;
}

QString brokerUserProblem(const QString &user)
{
    if (user.isEmpty() || user.size() > MaxBrokerUserLength || !printable(user))
        return QStringLiteral("the broker user's name is empty, longer than %1 characters or "
                              "holds a control character")
            .arg(MaxBrokerUserLength);
    return {};
}

QString who(const AlarmCommand &command, const QString &brokerUser)
{
    // One arg() call with three texts fills all the places in a single pass. Chained calls would
    // also replace a "%2" that stands inside a login.
    return QStringLiteral("%1@%2 via broker user %3").arg(command.login, command.host, brokerUser);
}

QByteArray result(const Reading &reading, bool accepted, const QString &reason, const QDateTime &at)
{
    // What came in is repeated only when it could stand in a log line.
    const auto echo = [](const QString &t) { return printable(t) ? t.left(64) : QString(); };
    // A text with one unprintable character is echoed as empty, not with that character taken out.
    // The reason is dropped on acceptance, whatever the caller passed.
    const QJsonObject o{
        {RequestIdKey, echo(reading.requestId)},
        {ActionKey, echo(reading.action)},
        {TagKey, echo(reading.tag)},
        {QStringLiteral("result"),
         accepted ? QStringLiteral("accepted") : QStringLiteral("refused")},
        {QStringLiteral("reason"), accepted ? QString() : reason},
        {QStringLiteral("at"), utcText(at)},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace AlarmCommands

std::optional<QString> AlarmCommandGate::admit(const AlarmCommand &command, const QDateTime &nowUtc,
                                               Clock::Monotonic now)
{
    // Comes first so that expired ids neither count as repeats nor fill the limit below.
    forget(now);
    // Positive when the command's time lies ahead of ours. Sent at 12:00:00 and read at 12:01:01
    // it is -61000 and refused; exactly -60000 still passes.
    const qint64 aheadMs = nowUtc.msecsTo(command.sent);
    if (aheadMs < -std::chrono::milliseconds(MaxAge).count())
        return QStringLiteral("the command was sent more than %1 s ago (at %2, here it is %3)")
            .arg(MaxAge.count())
            .arg(utcText(command.sent), utcText(nowUtc));
    if (aheadMs > std::chrono::milliseconds(MaxAhead).count())
        return QStringLiteral("the command was sent more than %1 s ahead of this station's clock "
                              "(at %2, here it is %3)")
            .arg(MaxAhead.count())
            .arg(utcText(command.sent), utcText(nowUtc));
    if (m_seen.contains(command.requestId))
        return QStringLiteral("a command with this request id came before");
    // Tested before the insert, so the hash never grows past the limit. A refused command is not
    // remembered and takes up no place.
    if (m_seen.size() >= MaxRemembered)
        return QStringLiteral("more than %1 commands came within %2 s")
            .arg(MaxRemembered)
            .arg(Keep.count());
    // The hash answers whether an id was seen, the queue tells which is oldest. Repeats were
    // refused above, so each id stands in the queue once and forget() can remove it from both.
    m_seen.insert(command.requestId, now);
    m_order.emplace_back(now, command.requestId);
    return std::nullopt;
}

void AlarmCommandGate::forget(Clock::Monotonic now)
{
    // Stops at the first entry still young enough, which is right only while the queue is in time
    // order; the monotonic clock gives that. Keep is 3 * (60 + 10) = 210 s, so an id taken at 0 s
    // goes at 210 s.
    while (!m_order.empty() && now - m_order.front().first >= Keep) {
        m_seen.remove(m_order.front().second);
        m_order.pop_front();
    }
}
