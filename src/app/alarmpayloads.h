// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmengine.h"
#include "alarms/alarmorder.h"
#include "publish/topics.h"

#include <QByteArray>
#include <QList>

// What the plant hears of the alarms, as JSON. Times ISO 8601, UTC, with
// milliseconds; numbers as the state messages write them; absent keys for
// what a transition does not have.
namespace AlarmPayloads {
// One transition: time, tag, event, from, to, value, limit, priority, who,
// note, old, new.
QByteArray eventJson(const AlarmTransition &transition);
// The alarms not normal: an array of {tag, state, since, value, limit,
// priority}, highest priority first, then oldest first.
QByteArray activeSetJson(const QList<AlarmStatus> &alarms);
// The defined alarms as Home Assistant's binary sensors.
QList<Topics::AlarmEntity> entities(const QList<AlarmStatus> &alarms);
} // namespace AlarmPayloads
