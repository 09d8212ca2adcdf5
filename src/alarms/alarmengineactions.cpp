// SPDX-License-Identifier: GPL-3.0-or-later
// What the operator does to an alarm: acknowledge, shelve, take out of
// service and put back.
#include "alarmengine.h"

#include "core/clock.h"

bool AlarmEngine::acknowledge(const QString &tag, const QString &who)
{
    Alarm *a = find(tag);
    if (!a)
        return false;
    const QDateTime at = now();
    switch (a->state) {
    case AlarmState::ActiveUnacknowledged:
        // Latched means the condition has already returned and only the acknowledgement was
        // awaited, so the alarm goes straight to Normal; otherwise it stays active until the
        // return.
        makeTransition(*a, AlarmEvent::Acknowledged,
                       a->latched ? AlarmState::Normal : AlarmState::ActiveAcknowledged, at, who);
        return true;
    case AlarmState::ReturnedUnacknowledged:
        makeTransition(*a, AlarmEvent::Acknowledged, AlarmState::Normal, at, who);
        return true;
    default:
        return false;
    }
}

int AlarmEngine::acknowledgeAll(const QString &who)
{
    int n = 0;
    // Signals go out inside this loop, so a directly connected slot must not add or remove entries
    // of m_alarms.
    for (Alarm &a : m_alarms) {
        if (a.state == AlarmState::ActiveUnacknowledged ||
            a.state == AlarmState::ReturnedUnacknowledged)
            n += acknowledge(a.tag, who) ? 1 : 0;
    }
    return n;
}

bool AlarmEngine::shelve(const QString &tag, std::chrono::minutes duration, const QString &note,
                         const QString &who)
{
    Alarm *a = find(tag);
    // Both bounds are allowed: 10 and 1440 minutes pass, 9 is refused. A running shelf can't be
    // extended; it must be ended first.
    if (!a || a->state == AlarmState::OutOfService || a->state == AlarmState::Shelved ||
        duration < MinShelf || duration > MaxShelf)
        return false;
    const Instant at = instant();
    // The ends and the note are set before the transition, because its signals may have a listener
    // read the alarm at once.
    a->shelfEnds = at.mono + duration;
    a->shelvedUntil = at.wall.addSecs(std::chrono::seconds(duration).count());
    a->note = note;
    makeTransition(*a, AlarmEvent::Shelved, AlarmState::Shelved, at.wall, who,
                   note.isEmpty() ? QString() : note);
    return true;
}

bool AlarmEngine::unshelve(const QString &tag, const QString &who)
{
    Alarm *a = find(tag);
    if (!a || a->state != AlarmState::Shelved)
        return false;
    a->note.clear();
    // Readings and conditions are still evaluated while shelved, so conditionPresent is current
    // here. An alarm acknowledged before the shelf comes back unacknowledged if its condition
    // holds.
    makeTransition(*a, AlarmEvent::Unshelved,
                   a->conditionPresent ? AlarmState::ActiveUnacknowledged : AlarmState::Normal,
                   now(), who);
    return true;
}

bool AlarmEngine::removeFromService(const QString &tag, const QString &note, const QString &who)
{
    Alarm *a = find(tag);
    if (!a || a->state == AlarmState::OutOfService)
        return false;
    a->note = note;
    // A shelved alarm may be taken out too. shelfEnds can keep its old value, since tick() looks
    // at it only in the Shelved state.
    a->shelvedUntil = {};
    makeTransition(*a, AlarmEvent::OutOfService, AlarmState::OutOfService, now(), who, note);
    return true;
}

bool AlarmEngine::returnToService(const QString &tag, const QString &who)
{
    Alarm *a = find(tag);
    if (!a || a->state != AlarmState::OutOfService)
        return false;
    a->note.clear();
    // Only this call ends the state; tick() has no time limit for it.
    makeTransition(*a, AlarmEvent::BackInService,
                   a->conditionPresent ? AlarmState::ActiveUnacknowledged : AlarmState::Normal,
                   now(), who);
    return true;
}
