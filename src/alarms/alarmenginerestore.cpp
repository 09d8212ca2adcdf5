// SPDX-License-Identifier: GPL-3.0-or-later
// What the operator set aside or has still to answer, kept over a restart.
#include "alarmengine.h"

#include "core/clock.h"

QList<HeldAlarm> AlarmEngine::held() const
{
    QList<HeldAlarm> list;
    Moment at(*this);
    for (const Alarm &a : m_alarms) {
        switch (a.state) {
        case AlarmState::Shelved:
            list.append({a.tag, a.state, shelfEndShown(a, at.get()), a.note});
            break;
        case AlarmState::OutOfService:
            list.append({a.tag, a.state, {}, a.note});
            break;
        case AlarmState::ActiveUnacknowledged:
        case AlarmState::ReturnedUnacknowledged:
            list.append({a.tag, a.state, {}, {}, a.since, a.value, a.latched});
            break;
        default:
            break;
        }
    }
    return list;
}

void AlarmEngine::restoreHeld(const QList<HeldAlarm> &held)
{
    // What was set aside or waited for an operator before the restart is so
    // again without a new row: nobody did anything. Only a shelf that ran
    // out meanwhile is a change.
    const Instant at = instant();
    bool shelfEnded = false;
    for (const HeldAlarm &h : held) {
        Alarm *a = find(h.tag);
        if (!a || a->state == h.state)
            continue;
        switch (h.state) {
        case AlarmState::OutOfService:
            a->state = AlarmState::OutOfService;
            a->note = h.note;
            a->since = at.wall;
            break;
        case AlarmState::Shelved:
            if (h.until.isValid() && h.until > at.wall) {
                a->state = AlarmState::Shelved;
                a->note = h.note;
                a->shelvedUntil = h.until.toUTC();
                a->shelfEnds = at.mono + std::chrono::milliseconds(at.wall.msecsTo(h.until));
                a->since = at.wall;
            } else {
                AlarmTransition t;
                t.at = at.wall;
                t.tag = a->tag;
                t.event = AlarmEvent::Unshelved;
                t.from = AlarmState::Shelved;
                t.to = a->state;
                t.limit = limitValue(*a);
                t.priority = priority(*a);
                t.note = tr("shelf ended");
                emit transition(t);
                // Told once: what is kept no longer holds the shelf.
                shelfEnded = true;
            }
            break;
        case AlarmState::ActiveUnacknowledged:
        case AlarmState::ReturnedUnacknowledged:
            if (a->state != AlarmState::Normal)
                break;
            a->state = h.state;
            a->since = h.since.isValid() ? h.since.toUTC() : at.wall;
            a->value = h.value;
            a->latched = h.state == AlarmState::ActiveUnacknowledged && h.latched;
            if (h.state == AlarmState::ActiveUnacknowledged && !a->latched) {
                // Active when the program stopped: so until judged again. A
                // limit's next reading shows whether it still is; a system
                // condition not told again by the first tick has gone, and
                // the alarm returns unacknowledged.
                a->conditionPresent = true;
                a->detected = a->isLimit;
                a->detectedAt = at.mono;
            }
            break;
        default:
            break;
        }
    }
    emit changed();
    if (shelfEnded)
        emit heldChanged();
}
