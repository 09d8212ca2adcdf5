// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmdefinitions.h"
#include "alarmengine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Settings;

// Alarm definitions as the settings store keeps them, and as a file for
// --alarms gives them (the same groups and keys):
//
//   [alarm.ph_h]                  a limit: <quantity key>_<hh|h|l|ll>
//   limit=8.5                     numbers with a period, whatever the locale
//   deadband=0.05                 optional: the quantity's default
//   on-delay=10                   seconds, optional: 0
//   off-delay=0
//   priority=high                 high, medium or low; optional: medium
//   latching=false
//   [alarm.comm]                  a system alarm, by its name
//   enabled=true
//   on-delay=5
//   priority=high
//
// A store without alarm groups gives no limits and the system alarms'
// defaults.
struct AlarmLoadResult
{
    std::optional<AlarmDefinitions> definitions;
    // One line: the group, the key and what is wrong; empty when loaded.
    QString error;
};
AlarmLoadResult loadAlarmDefinitions(const Settings &store);
// The operator's store as the program starts: a bad group is left out and
// the good ones kept, so one damaged group costs only its own alarm.
struct StoredAlarms
{
    AlarmDefinitions definitions;
    // One line per group left out, as loadAlarmDefinitions would name it.
    QStringList faults;
};
StoredAlarms loadStoredAlarmDefinitions(const Settings &store);
// The definitions in the form an INI file of them carries (for
// loadAlarmDefinitionsFromFile and the operator's store alike).
void saveAlarmDefinitions(Settings &store, const AlarmDefinitions &definitions);
// A file given to --alarms; a missing or unreadable file is an error too.
AlarmLoadResult loadAlarmDefinitionsFromFile(const QString &path);

// What is shelved or out of service, or waits for an acknowledgement,
// across a restart.
QList<HeldAlarm> loadHeldAlarms(const Settings &store);
void saveHeldAlarms(Settings &store, const QList<HeldAlarm> &held);

// The chattering limits the store gives; a value that is not a whole number
// of at least 1 gives that one's default.
ChatterLimits loadChatterLimits(const Settings &store);
