// SPDX-License-Identifier: GPL-3.0-or-later
// The state machine: a reading or a condition through the deadband and the
// delays to a transition, and the delays and shelves that run out.
#include "alarmengine.h"

#include "core/clock.h"

using namespace std::chrono_literals;

namespace {
bool isHigh(AlarmLimit l)
{
    return l == AlarmLimit::HH || l == AlarmLimit::H;
}
} // namespace

AlarmEngine::AlarmEngine(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    rebuildIndex();
    setDefinitions(AlarmDefinitions{}, {}, false);
}

QDateTime AlarmEngine::now() const
{
    return m_clock.nowUtc();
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
    for (const int i : sides) {
        if (i < 0)
            continue;
        Alarm &a = m_alarms[std::size_t(i)];
        a.lastValue = value;
        evaluate(a, at);
    }
}

void AlarmEngine::evaluate(Alarm &a, const QDateTime &at)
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
        // Beyond the limit raises; only back inside by the deadband returns.
        if (isHigh(d.limit))
            detected = a.detected ? v > d.value - d.deadband : v >= d.value;
        else
            detected = a.detected ? v < d.value + d.deadband : v <= d.value;
        if (detected != a.detected) {
            a.detected = detected;
            a.detectedSince = at.get();
        }
    }
    if (a.conditionPresent != a.detected) {
        const auto delay = a.detected ? onDelay(a) : offDelay(a);
        if (a.detectedSince.msecsTo(at.get()) >= std::chrono::milliseconds(delay).count()) {
            a.conditionPresent = a.detected;
            conditionChanged(a, at.get());
        }
    }
}

void AlarmEngine::conditionChanged(Alarm &a, const QDateTime &at)
{
    const bool latching = a.isLimit && a.limit.latching;
    if (a.conditionPresent) {
        a.value = a.lastValue;
        switch (a.state) {
        case AlarmState::Normal:
        case AlarmState::ReturnedUnacknowledged:
            makeTransition(a, AlarmEvent::Raised, AlarmState::ActiveUnacknowledged, at);
            break;
        case AlarmState::ActiveUnacknowledged:
            // A latched alarm whose condition came back is active again: a
            // row of its own, so the journal shows when the condition was
            // there.
            a.latched = false;
            makeTransition(a, AlarmEvent::Raised, AlarmState::ActiveUnacknowledged, at);
            break;
        default:
            break; // shelved or out of service: judged again when put back
        }
        return;
    }
    a.value = a.lastValue;
    switch (a.state) {
    case AlarmState::ActiveUnacknowledged:
        if (latching) {
            a.latched = true;
            makeTransition(a, AlarmEvent::Returned, AlarmState::ActiveUnacknowledged, at);
        } else {
            makeTransition(a, AlarmEvent::Returned, AlarmState::ReturnedUnacknowledged, at);
        }
        break;
    case AlarmState::ActiveAcknowledged:
        // A latching alarm wants an acknowledgement after its return too.
        if (latching) {
            a.latched = true;
            makeTransition(a, AlarmEvent::Returned, AlarmState::ActiveUnacknowledged, at);
        } else {
            makeTransition(a, AlarmEvent::Returned, AlarmState::Normal, at);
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
}

void AlarmEngine::setCondition(SystemCondition condition, ConditionSubject subject, bool present)
{
    Alarm *a = find(systemTag(condition, subject));
    if (!a || a->detected == present)
        return;
    const QDateTime at = now();
    a->detected = present;
    a->detectedSince = at;
    evaluate(*a, at);
}

void AlarmEngine::tick()
{
    const QDateTime at = now();
    for (Alarm &a : m_alarms) {
        if (a.state == AlarmState::Shelved && a.shelvedUntil <= at) {
            makeTransition(a, AlarmEvent::Unshelved,
                           a.conditionPresent ? AlarmState::ActiveUnacknowledged
                                              : AlarmState::Normal,
                           at, {}, tr("shelf ended"));
            a.note.clear();
        }
        if (a.conditionPresent != a.detected)
            evaluate(a, at);
    }
}
