// SPDX-License-Identifier: GPL-3.0-or-later
// What the operator set aside, kept over a restart.
#include "alarmengine.h"

#include "core/clock.h"

QList<HeldAlarm> AlarmEngine::held() const
{
    QList<HeldAlarm> list;
    for (const Alarm &a : m_alarms) {
        if (a.state == AlarmState::Shelved || a.state == AlarmState::OutOfService)
            list.append({a.tag, a.state, a.shelvedUntil, a.note});
    }
    return list;
}

void AlarmEngine::restoreHeld(const QList<HeldAlarm> &held)
{
    // What was set aside before the restart is so again without a new row:
    // nobody did anything. Only a shelf that ran out meanwhile is a change.
    const QDateTime at = now();
    for (const HeldAlarm &h : held) {
        Alarm *a = find(h.tag);
        if (!a || a->state == h.state)
            continue;
        if (h.state == AlarmState::OutOfService) {
            a->state = AlarmState::OutOfService;
            a->note = h.note;
            a->since = at;
        } else if (h.state == AlarmState::Shelved && h.until.isValid() && h.until > at) {
            a->state = AlarmState::Shelved;
            a->note = h.note;
            a->shelvedUntil = h.until.toUTC();
            a->since = at;
        } else if (h.state == AlarmState::Shelved) {
            AlarmTransition t;
            t.at = at;
            t.tag = a->tag;
            t.event = AlarmEvent::Unshelved;
            t.from = AlarmState::Shelved;
            t.to = a->state;
            t.limit = limitValue(*a);
            t.priority = priority(*a);
            t.note = tr("shelf ended");
            emit transition(t);
        }
    }
    emit changed();
}
