// SPDX-License-Identifier: GPL-3.0-or-later
// The state machine: a reading or a condition through the deadband and the
// delays to a transition, and the delays and shelves that run out.
#include "alarmengine.h"

#include "core/clock.h"

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {
bool isHigh(AlarmLimit l)
{
    return l == AlarmLimit::HH || l == AlarmLimit::H;
}
} // namespace

AlarmEngine::AlarmEngine(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_delayTimer.setSingleShot(true);
    m_delayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_delayTimer, &QTimer::timeout, this, &AlarmEngine::tick);
    rebuildIndex();
    setDefinitions(AlarmDefinitions{}, {}, false);
}

QDateTime AlarmEngine::now() const
{
    return m_clock.nowUtc();
}

AlarmEngine::Instant AlarmEngine::instant() const
{
    return {m_clock.nowUtc(), m_clock.monotonic()};
}

AlarmEngine::Alarm *AlarmEngine::find(const QString &tag)
{
    for (Alarm &a : m_alarms) {
        if (a.tag == tag)
            return &a;
    }
    return nullptr;
}

const AlarmEngine::Alarm *AlarmEngine::find(const QString &tag) const
{
    return const_cast<AlarmEngine *>(this)->find(tag);
}

AlarmPriority AlarmEngine::priority(const Alarm &a) const
{
    return a.isLimit ? a.limit.priority : a.system.priority;
}

std::chrono::seconds AlarmEngine::onDelay(const Alarm &a) const
{
    return a.isLimit ? a.limit.onDelay : a.system.onDelay;
}

std::chrono::seconds AlarmEngine::offDelay(const Alarm &a) const
{
    return a.isLimit ? a.limit.offDelay : 0s;
}

std::optional<double> AlarmEngine::limitValue(const Alarm &a) const
{
    if (a.isLimit)
        return a.limit.value;
    return std::nullopt;
}

void AlarmEngine::readingAccepted(Quantity quantity, double value)
{
    const std::size_t q = static_cast<std::size_t>(quantity);
    // The clock only when something may change: asking it is most of what
    // a reading would cost otherwise.
    Moment at(*this);
    if (quantitySpec(quantity).alarmOnHourlyRate) {
        const std::optional<double> rate = m_rates[q].add(value);
        if (!rate)
            return;
        value = *rate;
    }
    m_lastValues[q] = value;
    const auto &sides = m_limitIndex[q];
    if (sides[0] < 0 && sides[1] < 0 && sides[2] < 0 && sides[3] < 0)
        return;
    bool delayStarted = false;
    for (const int i : sides) {
        if (i < 0)
            continue;
        Alarm &a = m_alarms[std::size_t(i)];
        a.lastValue = value;
        const bool before = a.detected;
        evaluate(a, at);
        delayStarted = delayStarted || (a.detected != before && a.detected != a.conditionPresent);
    }
    if (delayStarted)
        armDelayTimer();
}

void AlarmEngine::evaluate(Alarm &a, const Instant &at)
{
    Moment m(at);
    evaluate(a, m);
}

void AlarmEngine::evaluate(Alarm &a, Moment &at)
{
    if (a.isLimit && a.lastValue) {
        const double v = *a.lastValue;
        const LimitDefinition &d = a.limit;
        bool detected;
        // At the limit or beyond raises; only back inside by more than the
        // deadband returns, so a value held at the limit stays in alarm.
        if (isHigh(d.limit))
            detected = a.detected ? v >= d.value - d.deadband : v >= d.value;
        else
            detected = a.detected ? v <= d.value + d.deadband : v <= d.value;
        if (detected != a.detected) {
            a.detected = detected;
            a.detectedAt = at.get().mono;
        }
    }
    if (a.conditionPresent != a.detected) {
        const auto delay = a.detected ? onDelay(a) : offDelay(a);
        if (at.get().mono - a.detectedAt >= delay) {
            a.conditionPresent = a.detected;
            conditionChanged(a, at.get());
        }
    }
}

bool AlarmEngine::countRaise(Alarm &a, const Instant &at)
{
    a.raises.push_back(at.mono);
    while (!a.raises.empty() && at.mono - a.raises.front() >= m_chatter.window)
        a.raises.pop_front();
    // The deque only needs what could still count, and the last raise for
    // the quiet.
    while (a.raises.size() > std::size_t(std::max(m_chatter.raises, 0)) + 1)
        a.raises.pop_front();
    if (!a.chattering && m_chatter.raises > 0 && int(a.raises.size()) > m_chatter.raises)
        a.chattering = true;
    return a.chattering;
}

void AlarmEngine::conditionChanged(Alarm &a, const Instant &at, const QString &note)
{
    const bool latching = a.isLimit && a.limit.latching;
    const bool raised =
        a.state == AlarmState::ActiveUnacknowledged || a.state == AlarmState::ActiveAcknowledged;
    if (a.conditionPresent) {
        const bool wasChattering = a.chattering;
        const bool chattering = countRaise(a, at);
        // A chattering alarm is held raised: its condition coming again is
        // no news, only a reason to hold it longer.
        if (wasChattering && raised)
            return;
        const QString why = chattering ? tr("chattering") : QString();
        a.value = a.lastValue;
        switch (a.state) {
        case AlarmState::Normal:
        case AlarmState::ReturnedUnacknowledged:
            makeTransition(a, AlarmEvent::Raised, AlarmState::ActiveUnacknowledged, at.wall, {},
                           why);
            break;
        case AlarmState::ActiveUnacknowledged:
            // A latched alarm whose condition came back is active again: a
            // row of its own, so the journal shows when the condition was
            // there.
            a.latched = false;
            makeTransition(a, AlarmEvent::Raised, AlarmState::ActiveUnacknowledged, at.wall, {},
                           why);
            break;
        default:
            break; // shelved or out of service: judged again when put back
        }
        return;
    }
    if (a.chattering && raised)
        return; // held raised until quiet: tick() returns it then
    a.value = a.lastValue;
    switch (a.state) {
    case AlarmState::ActiveUnacknowledged:
        if (latching) {
            a.latched = true;
            makeTransition(a, AlarmEvent::Returned, AlarmState::ActiveUnacknowledged, at.wall, {},
                           note);
        } else {
            makeTransition(a, AlarmEvent::Returned, AlarmState::ReturnedUnacknowledged, at.wall, {},
                           note);
        }
        break;
    case AlarmState::ActiveAcknowledged:
        // A latching alarm wants an acknowledgement after its return too.
        if (latching) {
            a.latched = true;
            makeTransition(a, AlarmEvent::Returned, AlarmState::ActiveUnacknowledged, at.wall, {},
                           note);
        } else {
            makeTransition(a, AlarmEvent::Returned, AlarmState::Normal, at.wall, {}, note);
        }
        break;
    default:
        break;
    }
}

void AlarmEngine::makeTransition(Alarm &a, AlarmEvent event, AlarmState to, const QDateTime &at,
                                 const QString &who, const QString &note)
{
    AlarmTransition t;
    t.at = at;
    t.tag = a.tag;
    t.event = event;
    t.from = a.state;
    t.to = to;
    t.value = a.isLimit ? a.value : std::nullopt;
    t.limit = limitValue(a);
    t.priority = priority(a);
    t.who = who;
    t.note = note;
    // A latched alarm raised again, like one returned, starts anew in the
    // same state.
    if (to != a.state || event == AlarmEvent::Returned || event == AlarmEvent::Raised)
        a.since = at;
    a.state = to;
    if (to == AlarmState::Normal || to == AlarmState::ActiveAcknowledged ||
        to == AlarmState::ReturnedUnacknowledged)
        a.latched = false;
    emit transition(t);
    emit changed();
    const auto kept = [](AlarmState s) {
        return s != AlarmState::Normal && s != AlarmState::ActiveAcknowledged;
    };
    if (kept(t.from) || kept(to))
        emit heldChanged();
}

void AlarmEngine::setCondition(SystemCondition condition, ConditionSubject subject, bool present,
                               std::optional<Clock::Monotonic> since)
{
    Alarm *a = find(systemTag(condition, subject));
    if (!a || a->detected == present)
        return;
    const Instant at = instant();
    a->detected = present;
    a->detectedAt = since ? std::min(*since, at.mono) : at.mono;
    evaluate(*a, at);
    armDelayTimer();
}

void AlarmEngine::armDelayTimer()
{
    std::optional<Clock::Monotonic> due;
    for (const Alarm &a : m_alarms) {
        if (a.conditionPresent == a.detected)
            continue;
        const Clock::Monotonic end = a.detectedAt + (a.detected ? onDelay(a) : offDelay(a));
        if (!due || end < *due)
            due = end;
    }
    if (!due) {
        m_delayTimer.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - m_clock.monotonic());
    m_delayTimer.start(std::max(left, 0ms));
}

QDateTime AlarmEngine::shelfEndShown(const Alarm &a, const Instant &at) const
{
    // The wall clock's end as it was set, unless the clock was set since:
    // then where the monotonic end now falls on it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(a.shelfEnds - at.mono);
    const QDateTime end = at.wall.addMSecs(left.count());
    if (!a.shelvedUntil.isValid() || std::abs(end.msecsTo(a.shelvedUntil)) > 1000)
        return end;
    return a.shelvedUntil;
}

void AlarmEngine::tick()
{
    const Instant at = instant();
    bool moved = false;
    bool shelfMoved = false;
    for (Alarm &a : m_alarms) {
        if (a.state == AlarmState::Shelved) {
            if (a.shelfEnds <= at.mono) {
                makeTransition(a, AlarmEvent::Unshelved,
                               a.conditionPresent ? AlarmState::ActiveUnacknowledged
                                                  : AlarmState::Normal,
                               at.wall, {}, tr("shelf ended"));
                a.note.clear();
            } else if (const QDateTime end = shelfEndShown(a, at); end != a.shelvedUntil) {
                a.shelvedUntil = end;
                moved = true;
                shelfMoved = true;
            }
        }
        if (a.chattering && (a.raises.empty() || at.mono - a.raises.back() >= m_chatter.quiet)) {
            a.chattering = false;
            a.raises.clear();
            if (!a.conditionPresent)
                conditionChanged(a, at, tr("quiet after chattering"));
            else
                moved = true;
        }
        if (a.conditionPresent != a.detected)
            evaluate(a, at);
    }
    armDelayTimer();
    if (moved)
        emit changed();
    if (shelfMoved)
        emit heldChanged();
}
