// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmpayloads.h"

#include "core/utctime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
// The same text for a number as the readings' topics give it.
void putNumber(QJsonObject &o, const QString &key, const std::optional<double> &v)
{
    // A value that is not there leaves its key out, and so does a number payloadNumber() has no
    // text for, so a reader never meets a null.
    if (!v)
        return;
    // The text is parsed back to a double so that the JSON holds a number, not a quoted string.
    if (const auto text = Topics::payloadNumber(*v))
        o.insert(key, QJsonValue(QString::fromLatin1(*text).toDouble()));
}

void putText(QJsonObject &o, const QString &key, const QString &text)
{
    if (!text.isEmpty())
        o.insert(key, text);
}
} // namespace

namespace AlarmPayloads {

QByteArray eventJson(const AlarmTransition &t)
{
    // These six keys are in each event; the ones below depend on what the transition carries.
    QJsonObject o{
        {QStringLiteral("time"), utcText(t.at)},
        {QStringLiteral("tag"), t.tag},
        {QStringLiteral("event"), AlarmNames::eventName(t.event)},
        {QStringLiteral("from"), AlarmNames::stateName(t.from)},
        {QStringLiteral("to"), AlarmNames::stateName(t.to)},
        {QStringLiteral("priority"), AlarmNames::priorityName(t.priority)},
    };
    putNumber(o, QStringLiteral("value"), t.value);
    putNumber(o, QStringLiteral("limit"), t.limit);
    putText(o, QStringLiteral("who"), t.who);
    putText(o, QStringLiteral("note"), t.note);
    putText(o, QStringLiteral("old"), t.oldDefinition);
    putText(o, QStringLiteral("new"), t.newDefinition);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray activeSetJson(const QList<AlarmStatus> &alarms)
{
    // With no alarm raised the result is the empty array [], not an empty payload.
    QList<AlarmStatus> sorted;
    for (const AlarmStatus &a : alarms) {
        if (a.state != AlarmState::Normal)
            sorted.append(a);
    }
    // A JSON array keeps the order of appending, so the sort has to come before the loop that
    // fills it.
    sortForOperator(sorted);
    QJsonArray array;
    for (const AlarmStatus &a : sorted) {
        QJsonObject o{
            {QStringLiteral("tag"), a.tag},
            {QStringLiteral("state"), AlarmNames::stateName(a.state)},
            {QStringLiteral("since"), utcText(a.since)},
            {QStringLiteral("priority"), AlarmNames::priorityName(a.priority)},
        };
        putNumber(o, QStringLiteral("value"), a.value);
        putNumber(o, QStringLiteral("limit"), a.limit);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Unlike the active set this keeps the normal alarms too, in the order given: an entity stands for
// a definition, not for its present state.
QList<Topics::AlarmEntity> entities(const QList<AlarmStatus> &alarms)
{
    QList<Topics::AlarmEntity> out;
    for (const AlarmStatus &a : alarms)
        out.append({a.tag, a.description});
    return out;
}

} // namespace AlarmPayloads
