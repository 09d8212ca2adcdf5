// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"
#include "measure/readings.h"

#include <array>
#include <chrono>

class AlarmEngine;
class MonitorModel;
class Settings;

// How far a value must move, in its unit, for its sensor to count as alive;
// 0: not watched. A dead electrode or a broken cable reads a constant that
// looks fresh; the live signal wanders by more than this within minutes. The
// pH and its temperature follow the millivolts and the thermistor they come
// from; a flow at rest rightly reads a steady zero.
constexpr double frozenFloor(Quantity quantity)
{
    switch (quantity) {
    case Quantity::PhMillivolts:
        return 0.1;
    case Quantity::Therm1:
    case Quantity::Therm2:
    case Quantity::Therm3:
        return 0.01;
    default:
        return 0;
    }
}

// A sensor that stopped moving: a channel that is on, whose fresh value has
// stayed within its floor (frozenFloor) of where it last
// moved to for the quantity's time, is the `frozen_<quantity>` condition;
// the first reading beyond the floor ends it. A channel off or a value stale
// is not known to be frozen, nor is one no reading came for in a few cycles:
// the count starts again with its next reading.
// A reading costs one comparison while the value stays put, one clock
// reading when it moves.
class FrozenSensors : public ReadingListener
{
public:
    static constexpr std::chrono::minutes DefaultTime{30};

    FrozenSensors(AlarmEngine &engine, const MonitorModel &model, const Clock &clock);

    // How long a quantity's value may stay put; DefaultTime until set.
    void setTime(Quantity quantity, std::chrono::seconds time);
    std::chrono::seconds time(Quantity quantity) const;
    // The times the store gives; a value that is not a whole number of at
    // least one minute gives the default.
    void load(const Settings &store);

    void readingAccepted(Quantity quantity, double value) override;
    void cycleFinished(const CycleReadings &) override {}
    // Once a cycle: a value that stayed put long enough becomes the
    // condition; one whose channel went off or whose value went stale is
    // forgotten.
    void tick();

private:
    struct Watch
    {
        double floor = 0; // 0: not watched
        double reference = 0;
        Clock::Monotonic movedAt{};
        std::chrono::seconds time = DefaultTime;
        bool known = false;
        bool frozen = false;
        // Readings since the last tick, and ticks in a row without one: a
        // module that stopped answering (attended, nothing goes stale) is
        // forgotten, not frozen.
        unsigned readings = 0;
        int ticksWithout = 0;
    };
    void forget(Quantity quantity, Watch &w);

    AlarmEngine &m_engine;
    const MonitorModel &m_model;
    const Clock &m_clock;
    std::array<Watch, QuantityCount> m_watch{};
};
