// SPDX-License-Identifier: GPL-3.0-or-later
#include "frozensensors.h"

#include "alarmengine.h"
#include "measure/monitormodel.h"
#include "settings/settings.h"

#include <cmath>

namespace {
// Ticks in a row without a reading that make a value unknown: more than a
// reply that comes just after its tick can cause.
constexpr int UnreadTicks = 3;
} // namespace

FrozenSensors::FrozenSensors(AlarmEngine &engine, const MonitorModel &model, const Clock &clock)
    : m_engine(engine), m_model(model), m_clock(clock)
{
    // A value exactly at the floor has not moved beyond it, though its
    // difference in binary (20.01 - 20.00) comes out a hair above.
    for (const QuantitySpec &q : Quantities) {
        const double floor = frozenFloor(q.quantity);
        m_watch[std::size_t(q.quantity)].floor = floor > 0 ? floor + 1e-9 : 0;
    }
}

void FrozenSensors::setTime(Quantity quantity, std::chrono::seconds time)
{
    m_watch[std::size_t(quantity)].time = std::max(time, std::chrono::seconds(1));
}

std::chrono::seconds FrozenSensors::time(Quantity quantity) const
{
    return m_watch[std::size_t(quantity)].time;
}

void FrozenSensors::load(const Settings &store)
{
    for (const QuantitySpec &q : Quantities) {
        if (frozenFloor(q.quantity) <= 0)
            continue;
        const SettingKey key = SettingKeys::frozenMinutes(q.topicKey);
        bool ok = false;
        const int minutes = store.value(key).toInt(&ok);
        setTime(q.quantity,
                std::chrono::minutes(ok && minutes >= 1 ? minutes : DefaultTime.count()));
    }
}

void FrozenSensors::readingAccepted(Quantity quantity, double value)
{
    Watch &w = m_watch[std::size_t(quantity)];
    ++w.readings;
    // The common case, a value that stays put or an unwatched one, stops here.
    if (w.floor <= 0 || (w.known && std::fabs(value - w.reference) <= w.floor))
        return;
    w.reference = value;
    w.movedAt = m_clock.monotonic();
    w.known = true;
    if (w.frozen) {
        w.frozen = false;
        m_engine.setCondition(SystemCondition::Frozen, quantity, false);
    }
}

void FrozenSensors::forget(Quantity quantity, Watch &w)
{
    w.known = false;
    if (w.frozen) {
        w.frozen = false;
        m_engine.setCondition(SystemCondition::Frozen, quantity, false);
    }
}

void FrozenSensors::tick()
{
    const Clock::Monotonic now = m_clock.monotonic();
    for (const QuantitySpec &q : Quantities) {
        Watch &w = m_watch[std::size_t(q.quantity)];
        if (w.floor <= 0 || !w.known)
            continue;
        w.ticksWithout = w.readings == 0 ? w.ticksWithout + 1 : 0;
        w.readings = 0;
        if (!m_model.channelOn(channelOf(q.quantity)) || m_model.stale(q.quantity) ||
            w.ticksWithout >= UnreadTicks) {
            forget(q.quantity, w);
            continue;
        }
        const Clock::Monotonic due = w.movedAt + w.time;
        if (!w.frozen && now >= due) {
            w.frozen = true;
            // The operator's on-delay, if any, counts from when the time ran out.
            m_engine.setCondition(SystemCondition::Frozen, q.quantity, true, due);
        }
    }
}
