// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmdefinitions.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

// Where an alarm stands, by the names process alarm practice gives them.
enum class AlarmState
{
    Normal,
    ActiveUnacknowledged,
    ActiveAcknowledged,
    ReturnedUnacknowledged, // the condition went before anyone acknowledged it
    Shelved,                // set aside by the operator for a while, with a note
    OutOfService,           // set aside until put back, with a note
};

// What moved an alarm from one state to another.
enum class AlarmEvent
{
    Raised,
    Acknowledged,
    Returned,
    Shelved,
    Unshelved,
    OutOfService,
    BackInService,
    DefinitionChanged,
};

namespace AlarmNames {
// "normal", "active unacknowledged", ... as the journal and the topics write them.
QString stateName(AlarmState state);
std::optional<AlarmState> stateFromName(const QString &name);
QString eventName(AlarmEvent event);
std::optional<AlarmEvent> eventFromName(const QString &name);
} // namespace AlarmNames

// One change of one alarm, as the journal keeps it and the plant hears it.
struct AlarmTransition
{
    QDateTime at; // UTC
    QString tag;
    AlarmEvent event = AlarmEvent::Raised;
    AlarmState from = AlarmState::Normal;
    AlarmState to = AlarmState::Normal;
    std::optional<double> value; // the value it was raised or returned at
    std::optional<double> limit;
    AlarmPriority priority = AlarmPriority::Medium;
    QString who;  // the login name, for what an operator did
    QString note; // a shelf's or a service note; a shelf's end
    // A definition change: the definition before and after, in the form the
    // alarm files use (empty for none).
    QString oldDefinition;
    QString newDefinition;
};
Q_DECLARE_METATYPE(AlarmTransition)

// An alarm as the list and the topics show it.
struct AlarmStatus
{
    QString tag;
    QString description;              // "pH HH", "Flow module: no reply"
    std::optional<Quantity> quantity; // a limit's quantity
    AlarmState state = AlarmState::Normal;
    bool conditionPresent = false; // as the delays let it through
    bool latched = false;          // a latching alarm whose condition went
    bool chattering = false;       // raised too often: held raised till quiet
    QDateTime since;               // UTC, when it came into its state
    std::optional<double> value;
    std::optional<double> limit;
    AlarmPriority priority = AlarmPriority::Medium;
    QDateTime shelvedUntil; // UTC, while shelved
    QString note;
};

// What an operator set aside, or has still to acknowledge, to be so again
// after a restart.
struct HeldAlarm
{
    QString tag;
    // Shelved or OutOfService; ActiveUnacknowledged (latched or not) or
    // ReturnedUnacknowledged.
    AlarmState state = AlarmState::Shelved;
    QDateTime until; // UTC; a shelf's end
    QString note;
    // An unacknowledged alarm: since when, at what value, latched.
    QDateTime since{}; // UTC
    std::optional<double> value{};
    bool latched = false;

    bool operator==(const HeldAlarm &) const = default;
};
