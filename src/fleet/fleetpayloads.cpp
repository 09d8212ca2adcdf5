// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetpayloads.h"

#include "core/utctime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace FleetPayloads {

namespace {

// Turns the messages of the stations into changes of a StationSnapshot. subscriptions() names the
// topics to listen to, splitTopic() takes an arriving topic apart, and apply() picks the reader by
// the level found. These names serve both the subscribing and the choice in apply(), so the two
// cannot drift apart. A refused message leaves the station's data as it was and shows only in the
// counters and lastDamage.
const QString Status = QStringLiteral("status");
const QString State = QStringLiteral("state");
const QString Mode = QStringLiteral("mode");
const QString Line = QStringLiteral("line");
const QString Alarms = QStringLiteral("alarms");
const QString Calibration = QStringLiteral("calibration");

// Takes JSON numbers only: a missing value, a null or a text such as "7.2" gives nullopt.
std::optional<double> numberOf(const QJsonValue &v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

// Writes out only on success and why only on failure; neither pointer may be null.
bool objectOf(const QByteArray &payload, QJsonObject *out, QString *why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *why = error.error != QJsonParseError::NoError ? error.errorString()
                                                       : QStringLiteral("not a JSON object");
        return false;
    }
    *out = doc.object();
    return true;
}

bool applyState(StationSnapshot &s, const QByteArray &payload, QString *why)
{
    QJsonObject o;
    if (!objectOf(payload, &o, why))
        return false;
    const QDateTime at = fromUtcText(o.value(QStringLiteral("time")).toString());
    if (!at.isValid()) {
        *why = QStringLiteral("no valid time");
        return false;
    }
    // Every value checked before any is taken: a half-read message would
    // show numbers of two cycles side by side.
    std::array<std::optional<double>, QuantityCount> values{};
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        const QJsonValue v = o.value(QLatin1String(Quantities[i].topicKey));
        // A quantity left out is allowed, but one that is present as null is not undefined and
        // refuses the whole message.
        if (v.isUndefined())
            continue;
        values[i] = numberOf(v);
        if (!values[i]) {
            *why = QStringLiteral("%1 is no number").arg(QLatin1String(Quantities[i].topicKey));
            return false;
        }
    }
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        // Quantities this message left out keep their earlier reading. The mask gathers what has
        // ever been heard: indexes 0 and 2 set bits 1 and 4, giving 5, and no bit is cleared here.
        if (values[i]) {
            s.readings[i].value = values[i];
            s.heardMask |= 1u << i;
        }
    }
    const auto v = [&](Quantity q) { return values[static_cast<std::size_t>(q)]; };
    // The point holds this message's values only, so a quantity left out is a gap here even though
    // its reading above stays. Its time is the station's, not that of arrival.
    s.newPoints.append({at, v(Quantity::Ph), v(Quantity::PhTemp), v(Quantity::FlowLpm)});
    return true;
}

// The array is the complete list and replaces the previous one, so an empty array clears the
// alarms. One bad entry refuses the whole message and the old list stays.
bool applyAlarms(StationSnapshot &s, const QByteArray &payload, QString *why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        *why = error.error != QJsonParseError::NoError ? error.errorString()
                                                       : QStringLiteral("not a JSON array");
        return false;
    }
    QList<FleetAlarm> alarms;
    for (const QJsonValue &v : doc.array()) {
        // An entry that is no object becomes an empty one here and fails the check for a tag
        // below. Time, value and limit may be missing without refusing the alarm.
        const QJsonObject o = v.toObject();
        FleetAlarm a{.tag = o.value(QStringLiteral("tag")).toString(),
                     .state = o.value(QStringLiteral("state")).toString(),
                     .priority = o.value(QStringLiteral("priority")).toString(),
                     .since = fromUtcText(o.value(QStringLiteral("since")).toString()),
                     .value = numberOf(o.value(QStringLiteral("value"))),
                     .limit = numberOf(o.value(QStringLiteral("limit")))};
        if (a.tag.isEmpty() || a.state.isEmpty() || a.priority.isEmpty()) {
            *why = QStringLiteral("an alarm without tag, state or priority");
            return false;
        }
        alarms.append(a);
    }
    s.alarms = alarms;
    return true;
}

} // namespace

QStringList subscriptions()
{
    QStringList out;
    for (const QString &level : {Status, State, Mode, Line, Alarms, Calibration})
        out << QStringLiteral("qev/+/") + level;
    // A "+" stands for exactly one level, so the patterns above do not cover this deeper topic.
    out << QStringLiteral("qev/+/command/result");
    return out;
}

// For "qev/north/command/result" the slash is found at 9, giving the station "north" and the level
// "command/result". A slash at 4 means an empty station name, and -1 means no level at all; both
// are refused with the outputs untouched.
bool splitTopic(const QString &topic, QString *station, QString *level)
{
    if (!topic.startsWith(QLatin1String("qev/")))
        return false;
    const qsizetype slash = topic.indexOf(u'/', 4);
    if (slash <= 4)
        return false;
    *station = topic.mid(4, slash - 4);
    *level = topic.mid(slash + 1);
    return true;
}

// The caller must pass the snapshot of the station that splitTopic() gave, since nothing here
// checks it. A level that matches no branch changes only the message count and returns true.
bool apply(StationSnapshot &s, const QString &level, const QByteArray &payload, QString *why)
{
    bool ok = true;
    if (level == Status) {
        // Compared byte for byte, so "Online" or a trailing newline counts as damage and the
        // earlier presence stays.
        const auto presence = payload == "online"    ? StationSnapshot::Presence::Online
                              : payload == "offline" ? StationSnapshot::Presence::Offline
                                                     : StationSnapshot::Presence::Unknown;
        if (presence == StationSnapshot::Presence::Unknown) {
            *why = QStringLiteral("status is neither online nor offline");
            ok = false;
        } else {
            s.presence = presence;
        }
    } else if (level == State) {
        ok = applyState(s, payload, why);
    } else if (level == Mode) {
        if (payload != "attended" && payload != "unattended") {
            *why = QStringLiteral("mode is neither attended nor unattended");
            ok = false;
        } else {
            s.mode = QString::fromLatin1(payload);
        }
    } else if (level == Line) {
        QJsonObject o;
        ok = objectOf(payload, &o, why);
        if (ok && !o.value(QStringLiteral("state")).isString()) {
            *why = QStringLiteral("the line has no state");
            ok = false;
        }
        if (ok) {
            s.lineState = o.value(QStringLiteral("state")).toString();
            // Kept whole beside the state, so both come from the same message.
            s.lineJson = payload;
        }
    } else if (level == Alarms) {
        ok = applyAlarms(s, payload, why);
    } else if (level == Calibration) {
        QJsonObject o;
        ok = objectOf(payload, &o, why);
        if (ok) {
            const QDateTime due = fromUtcText(o.value(QStringLiteral("due")).toString());
            // A missing or unreadable due time keeps the one known before.
            if (!due.isValid()) {
                *why = QStringLiteral("the calibration has no valid due time");
                ok = false;
            } else {
                s.calibrationDue = due;
            }
        }
    }
    // Counts good and damaged messages alike, so damaged is a part of this number.
    ++s.messages;
    if (!ok) {
        ++s.damaged;
        // Every branch that clears ok has set why first, which makes it fit to read here.
        s.lastDamage = level + QStringLiteral(": ") + *why;
    }
    return ok;
}

} // namespace FleetPayloads
