// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/notices.h"
#include "measurementdisplay.h"
#include "quantities.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The modules on the line, in the order of the table below: the polled ones
// in the order a cycle reads them, then the calibration module.
enum class Module
{
    Flow,
    Ph,
    Therm1,
    Therm2,
    Therm3,
    Calibration,
};

// Everything the program says about one module. The keys are read by other
// programs (alarm tags, the published line statistics): part of a format.
struct ModuleSpec
{
    Module module;
    char address; // the "$<address>RD" it answers
    // Read at the calibration line settings, where address 1 is this module
    // and the others are silent.
    bool calibrationLine;
    // The channel switch it is read under; none for the calibration module,
    // which the calibration window reads.
    std::optional<Channel> channel;
    // Whom a failed read is about.
    NoticeSource noticeSource;
    // What the Line window calls it; its key in the published statistics and
    // in its communication alarm's tag; what the alarm list calls it.
    const char *name;
    const char *key;
    const char *alarmName;
    // The quantities a valid reply of it gives, in the order they are taken;
    // the pH temperature is a thermistor's value, taken as the pH is read.
    std::array<std::optional<Quantity>, 3> quantities;
};

inline constexpr std::array<ModuleSpec, 6> LineModules{{
    {.module = Module::Flow,
     .address = '5',
     .calibrationLine = false,
     .channel = Channel::Flow,
     .noticeSource = NoticeSource::FlowModule,
     .name = "Flow (5)",
     .key = "flow",
     .alarmName = "Flow module",
     .quantities = {Quantity::FlowHz, Quantity::FlowLpm, Quantity::TotalLiters}},
    {.module = Module::Ph,
     .address = '6',
     .calibrationLine = false,
     .channel = Channel::Ph,
     .noticeSource = NoticeSource::PhModule,
     .name = "pH (6)",
     .key = "ph",
     .alarmName = "pH module",
     .quantities = {Quantity::PhMillivolts, Quantity::Ph, Quantity::PhTemp}},
    {.module = Module::Therm1,
     .address = '1',
     .calibrationLine = false,
     .channel = Channel::Therm,
     .noticeSource = NoticeSource::Thermistor1,
     .name = "Thermistor 1 (1)",
     .key = "therm1",
     .alarmName = "Thermistor 1 module",
     .quantities = {Quantity::Therm1}},
    {.module = Module::Therm2,
     .address = '2',
     .calibrationLine = false,
     .channel = Channel::Therm,
     .noticeSource = NoticeSource::Thermistor2,
     .name = "Thermistor 2 (2)",
     .key = "therm2",
     .alarmName = "Thermistor 2 module",
     .quantities = {Quantity::Therm2}},
    {.module = Module::Therm3,
     .address = '3',
     .calibrationLine = false,
     .channel = Channel::Therm,
     .noticeSource = NoticeSource::Thermistor3,
     .name = "Thermistor 3 (3)",
     .key = "therm3",
     .alarmName = "Thermistor 3 module",
     .quantities = {Quantity::Therm3}},
    {.module = Module::Calibration,
     .address = '1',
     .calibrationLine = true,
     .channel = std::nullopt,
     .noticeSource = NoticeSource::CalibrationModule,
     .name = "Calibration (1, 9600)",
     .key = "calibration",
     .alarmName = "Calibration module",
     .quantities = {}},
}};

inline constexpr std::size_t ModuleCount = LineModules.size();
// The modules a polling cycle reads: those read under a channel switch.
inline constexpr std::size_t PolledModuleCount = 5;

constexpr const ModuleSpec &moduleSpec(Module m)
{
    return LineModules[static_cast<std::size_t>(m)];
}

// The module whose valid reply gives the quantity.
constexpr const ModuleSpec &moduleOf(Quantity q)
{
    for (const ModuleSpec &m : LineModules) {
        for (const std::optional<Quantity> &given : m.quantities) {
            if (given == q)
                return m;
        }
    }
    return LineModules[0]; // not reached: every quantity has its module (checked below)
}

// The channel whose switch the quantity is read under: its module's. The
// total goes with the flow, the pH temperature with the pH.
constexpr Channel channelOf(Quantity q)
{
    return *moduleOf(q).channel;
}

namespace ModuleTable {
constexpr int givers(Quantity q)
{
    int n = 0;
    for (const ModuleSpec &m : LineModules) {
        for (const std::optional<Quantity> &given : m.quantities)
            n += given == q ? 1 : 0;
    }
    return n;
}

constexpr bool wellFormed()
{
    for (std::size_t i = 0; i < LineModules.size(); ++i) {
        const ModuleSpec &a = LineModules[i];
        if (a.module != static_cast<Module>(i))
            return false;
        // Polled first; a polled module has a channel, the calibration one none.
        if ((i < PolledModuleCount) != a.channel.has_value() ||
            (i < PolledModuleCount) == a.calibrationLine)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            const ModuleSpec &b = LineModules[j];
            if ((a.address == b.address && a.calibrationLine == b.calibrationLine) ||
                a.noticeSource == b.noticeSource ||
                std::string_view(a.key) == std::string_view(b.key))
                return false;
        }
    }
    for (const QuantitySpec &q : Quantities) {
        if (givers(q.quantity) != 1 || !moduleOf(q.quantity).channel)
            return false;
    }
    return true;
}
static_assert(wellFormed(),
              "one entry per module in its order, polled ones first; an address "
              "once per line setting; keys once; every quantity given by one polled module");
} // namespace ModuleTable
