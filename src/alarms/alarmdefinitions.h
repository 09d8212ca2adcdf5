// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/quantities.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Which side of a quantity's normal range a limit guards, from the top.
enum class AlarmLimit
{
    HH,
    H,
    L,
    LL,
};
inline constexpr int AlarmLimitCount = 4;

enum class AlarmPriority
{
    High,
    Medium,
    Low,
};

// The conditions the program itself raises, beside the limits an operator
// sets on measured values.
enum class SystemCondition
{
    CommFault,       // a module gave no valid reply (one alarm per module)
    Stale,           // a quantity's value is older than two cycles (one per quantity)
    LineLost,        // the serial line went away
    LogStopped,      // the log file could not be written
    PublishDropping, // the publishing queue threw readings away
    JournalFailed,   // the alarm journal could not be written
    CalibrationDue,  // the probe's calibration is out of date
    Frozen,          // a value has not moved for its time (one per quantity watched)
};
inline constexpr int SystemConditionCount = 8;

// One limit on one quantity: beyond it (at it or further out) the alarm
// comes, once the condition held for the on-delay; it goes when the value
// is back inside by more than the deadband, for the off-delay.
struct LimitDefinition
{
    Quantity quantity = Quantity::Ph;
    AlarmLimit limit = AlarmLimit::H;
    double value = 0;
    double deadband = 0; // in the quantity's unit
    std::chrono::seconds onDelay{0};
    std::chrono::seconds offDelay{0};
    AlarmPriority priority = AlarmPriority::Medium;
    bool latching = false;

    bool operator==(const LimitDefinition &) const = default;
};

// A system alarm's settings: off, or on with its priority and on-delay.
struct SystemDefinition
{
    SystemCondition condition = SystemCondition::LineLost;
    bool enabled = true;
    std::chrono::seconds onDelay{0};
    AlarmPriority priority = AlarmPriority::High;

    bool operator==(const SystemDefinition &) const = default;
};

// Everything defined: the limits, and the system alarms (all of them, in the
// order of SystemCondition).
struct AlarmDefinitions
{
    QList<LimitDefinition> limits;
    QList<SystemDefinition> system = defaultSystem();

    static QList<SystemDefinition> defaultSystem();
    // The limit on the quantity at that side; nullptr when none is set.
    const LimitDefinition *find(Quantity quantity, AlarmLimit limit) const;

    bool operator==(const AlarmDefinitions &) const = default;
};

// Chattering: an alarm raised more than `raises` times within `window` is
// held raised (one row, not one a raise) until it has been quiet for
// `quiet`.
struct ChatterLimits
{
    int raises = 3;
    std::chrono::minutes window{1};
    std::chrono::minutes quiet{5};

    bool operator==(const ChatterLimits &) const = default;
};

// What is wrong with one field of a definition: the limit row it is on
// (an index into limits; -1 for a system alarm, then condition says which),
// the field's name and a sentence for the operator.
struct DefinitionError
{
    int row = -1;
    std::optional<SystemCondition> condition;
    QString field; // "limit", "deadband", "on-delay", "off-delay", "quantity"
    QString message;

    bool operator==(const DefinitionError &) const = default;
};

namespace AlarmNames {
// "HH", "H", "L", "LL".
QString limitName(AlarmLimit limit);
std::optional<AlarmLimit> limitFromName(const QString &name);
// "high", "medium", "low".
QString priorityName(AlarmPriority priority);
std::optional<AlarmPriority> priorityFromName(const QString &name);
// The stable word a system alarm is stored and published under.
QString conditionName(SystemCondition condition);
std::optional<SystemCondition> conditionFromName(const QString &name);
// The quantity by its topic key ("ph", "therm1", "flow_lpm"); only those an
// alarm may be set on.
std::optional<Quantity> quantityFromKey(const QString &key);
} // namespace AlarmNames

// Every fault in the definitions, each field once, in row order; empty when
// they can be put in force. The rules: the limits of one quantity keep
// HH >= H > L >= LL, at most one of each per quantity; a deadband is zero or
// more and smaller than the gap between the quantity's nearest high and low
// limits; delays are zero or more and at most a day; values are numbers.
QList<DefinitionError> validate(const AlarmDefinitions &definitions);

// A file of definitions (the settings store's INI form, see alarmstore.h)
// read line by line, for what the INI reader would pass over in silence: a
// line that is neither a group, nor key=value, nor a comment; a group that
// names no alarm; a key the group does not have; no alarm group at all. One
// line for the operator, the file's line number first; nullopt when the
// file's shape is sound (its values are checked when it is loaded).
std::optional<QString> alarmFileFault(const QByteArray &text);

// The deadband a new limit on the quantity starts with.
double defaultDeadband(Quantity quantity);
