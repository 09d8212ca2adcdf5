// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms as the list, the indicator and the topics see them.
#include "alarmengine.h"

#include <algorithm>

namespace {
// A returned alarm still waiting for its acknowledgement counts, though its condition has gone;
// shelved and out of service do not.
bool inAlarm(AlarmState s)
{
    return s == AlarmState::ActiveUnacknowledged || s == AlarmState::ActiveAcknowledged ||
           s == AlarmState::ReturnedUnacknowledged;
}
} // namespace

// A copy of the moment, which does not follow later changes. The quantity stays unset for system
// alarms.
AlarmStatus AlarmEngine::statusOf(const Alarm &a) const
{
    AlarmStatus s;
    s.tag = a.tag;
    s.description = a.description;
    if (a.isLimit)
        s.quantity = a.limit.quantity;
    s.state = a.state;
    s.conditionPresent = a.conditionPresent;
    s.latched = a.latched;
    s.chattering = a.chattering;
    s.since = a.since;
    s.value = a.value;
    s.limit = limitValue(a);
    s.priority = priority(a);
    s.shelvedUntil = a.shelvedUntil;
    s.note = a.note;
    return s;
}

QList<AlarmStatus> AlarmEngine::alarms() const
{
    QList<AlarmStatus> all;
    all.reserve(qsizetype(m_alarms.size()));
    for (const Alarm &a : m_alarms)
        all.append(statusOf(a));
    return all;
}

// Wider than inAlarm: shelved and out-of-service alarms are in the set too.
QList<AlarmStatus> AlarmEngine::activeSet() const
{
    QList<AlarmStatus> set;
    for (const Alarm &a : m_alarms) {
        if (a.state != AlarmState::Normal)
            set.append(statusOf(a));
    }
    return set;
}

std::optional<AlarmStatus> AlarmEngine::status(const QString &tag) const
{
    if (const Alarm *a = find(tag))
        return statusOf(*a);
    return std::nullopt;
}

// The priority to show for a quantity, from its limit alarms only; a stale or frozen alarm does
// not count. Empty when none of them is in alarm.
std::optional<AlarmPriority> AlarmEngine::quantityAlarm(Quantity quantity) const
{
    std::optional<AlarmPriority> highest;
    for (const int i : m_limitIndex[std::size_t(quantity)]) {
        if (i < 0)
            continue;
        const Alarm &a = m_alarms[std::size_t(i)];
        // The lower enum value is the higher priority: of values 2 and 0, the 0 is kept.
        if (inAlarm(a.state) && (!highest || a.limit.priority < *highest))
            highest = a.limit.priority;
    }
    return highest;
}

// False for an empty list, and a shelved alarm does not count.
bool AlarmEngine::anyUnacknowledged() const
{
    return std::any_of(m_alarms.begin(), m_alarms.end(), [](const Alarm &a) {
        return a.state == AlarmState::ActiveUnacknowledged ||
               a.state == AlarmState::ReturnedUnacknowledged;
    });
}
