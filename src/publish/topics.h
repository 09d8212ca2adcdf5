// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/readings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What goes out to the broker and under which names. Dashboards and
// historians subscribe to these names, so they stay as they are once
// published: qev/<station>/<quantity>, qev/<station>/state and
// qev/<station>/status.
namespace Topics {

// The last level of a quantity's topic and its key in the state object.
QString quantityKey(Quantity quantity);
// The unit a dashboard labels the quantity with; empty for pH.
QString quantityUnit(Quantity quantity);

QString quantityTopic(const QString &station, Quantity quantity);
QString stateTopic(const QString &station);
QString statusTopic(const QString &station);
// The station's own retained state beside the readings: "mode" (attended or
// unattended) and "line" (the line's statistics).
QString stationTopic(const QString &station, const QString &level);
inline const QString ModeLevel = QStringLiteral("mode");
inline const QString LineLevel = QStringLiteral("line");
// Alarms: each transition as an event, in order and none lost (through the
// queue), and the alarms not normal, retained under the station's "alarms".
QString alarmTopic(const QString &station);
inline const QString AlarmsLevel = QStringLiteral("alarms");
// What marks a queue record as an alarm event rather than a cycle's state:
// a byte no JSON text starts with, then the kind.
inline const QByteArray AlarmRecordMark = QByteArrayLiteral("\x1e"
                                                            "alarm\n");
// Commands from a fleet window, each on qev/<station>/command/from/<broker
// user>: the broker's ACL lets a user write only below its own name, so the
// last level is who the broker let in, and the only word on it a station
// takes. The station answers each on qev/<station>/command/result.
QString commandSubscription(const QString &station);
QString commandResultTopic(const QString &station);
// The broker user a command on this topic came from; nothing when the
// topic is no command to the station.
std::optional<QString> commandSender(const QString &station, const QString &topic);
// Operators' notes: each as it is written, in order and none lost (through
// the queue), under the station's "note"; marked in the queue as the alarm
// events are.
QString noteTopic(const QString &station);
inline const QByteArray NoteRecordMark = QByteArrayLiteral("\x1e"
                                                           "note\n");
inline const QByteArray Online = QByteArrayLiteral("online");
inline const QByteArray Offline = QByteArrayLiteral("offline");

// The number as every receiver parses it: a period, no exponent, no
// grouping, the shortest text that reads back as the same double, whatever
// the locale. Nothing for a value that is no finite number (JSON and the
// receivers' number parsers have no text for it).
std::optional<QByteArray> payloadNumber(double value);

// One polling cycle as one JSON object: the time the cycle ended (ISO 8601,
// UTC, milliseconds) under "time", then each quantity the cycle gave under
// its key, in a fixed order. A receiver tells repeats apart by the time.
QByteArray stateJson(const CycleReadings &cycle);

// Why the name cannot be a station's topic level, or empty when it can.
QString stationProblem(const QString &station);

// Home Assistant's MQTT discovery: one retained config per quantity, so the
// sensors appear with their units and go unavailable with the station; and
// a date sensor of the electrode in use: the day it is projected to reach
// its first warning limit.
struct Message
{
    QString topic;
    QByteArray payload;
};
QList<Message> discoveryConfigs(const QString &station);
// The same topics with an empty payload: published retained, they remove
// the station's sensors from Home Assistant and the configs from the broker.
QList<Message> discoveryClears(const QString &station);
// A binary_sensor per defined alarm: on while the alarm is active, from the
// retained alarms topic; the device and availability of the sensors.
struct AlarmEntity
{
    QString tag;
    QString name; // "pH HH"
    bool operator==(const AlarmEntity &) const = default;
};
QList<Message> alarmDiscoveryConfigs(const QString &station, const QList<AlarmEntity> &alarms);
QList<Message> alarmDiscoveryClears(const QString &station, const QList<AlarmEntity> &alarms);
// Where Home Assistant says "online" when it starts; the configs then go
// again, since it may have missed them (or the broker lost them).
inline const QString HomeAssistantStatusTopic = QStringLiteral("homeassistant/status");

} // namespace Topics
