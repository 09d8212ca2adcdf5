// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

// An operator's action on this station's alarms sent from a fleet window
// over the broker: a JSON object with "action" (acknowledge,
// acknowledge_all, shelve), "tag", "note", "minutes", "login", "host",
// "request_id" (a UUID) and "sent" (UTC). Nothing in it says who may send
// it: that is the broker's word, the user it let write the topic.
struct AlarmCommand
{
    enum class Action
    {
        Acknowledge,
        AcknowledgeAll,
        Shelve,
    };
    Action action = Action::Acknowledge;
    QString tag;
    QString note;
    std::chrono::minutes shelf{0};
    QString login;
    QString host;
    QString requestId;
    QDateTime sent; // UTC
};

namespace AlarmCommands {

// The largest body taken, and the longest texts in it.
inline constexpr qsizetype MaxPayloadBytes = 4096;
inline constexpr qsizetype MaxNoteLength = 200;
inline constexpr qsizetype MaxLoginLength = 64;
inline constexpr qsizetype MaxHostLength = 253;
inline constexpr qsizetype MaxBrokerUserLength = 64;

QString actionName(AlarmCommand::Action action);

// What a body said, read as far as it could be: the command when every field
// holds, else why not; the request id, action and tag as given (when they
// are texts) for the answer either way.
struct Reading
{
    std::optional<AlarmCommand> command;
    QString refusal;
    QString requestId;
    QString action;
    QString tag;
};
// knownTag: whether the station defines an alarm of that tag.
Reading read(const QByteArray &payload, const std::function<bool(const QString &)> &knownTag);

// Why a broker user's name cannot stand in the journal, or empty when it can.
QString brokerUserProblem(const QString &user);
// Who did it, as the journal keeps it: "<login>@<host> via broker user <user>".
QString who(const AlarmCommand &command, const QString &brokerUser);

// The answer on the result topic; reason empty when accepted.
QByteArray result(const Reading &reading, bool accepted, const QString &reason,
                  const QDateTime &at);

} // namespace AlarmCommands

// Commands are taken once and only while fresh: sent within MaxAge before
// the station's wall clock and at most MaxAhead after it (the two clocks
// differ a little). A request id is remembered for Keep on the monotonic
// clock, past the time its command stays fresh, so a copy replayed while it
// would pass as fresh is known; a wall clock set back within that time
// still finds it.
class AlarmCommandGate
{
public:
    static constexpr std::chrono::seconds MaxAge{60};
    static constexpr std::chrono::seconds MaxAhead{10};
    static constexpr std::chrono::seconds Keep{3 * (MaxAge + MaxAhead)};
    // More commands than this within Keep are refused rather than forgotten early.
    static constexpr qsizetype MaxRemembered = 10'000;

    // Why the command is refused, or nothing when it is taken (and its id
    // remembered from now on).
    std::optional<QString> admit(const AlarmCommand &command, const QDateTime &nowUtc,
                                 Clock::Monotonic now);

private:
    void forget(Clock::Monotonic now);

    QHash<QString, Clock::Monotonic> m_seen;
    std::deque<std::pair<Clock::Monotonic, QString>> m_order; // oldest first
};
