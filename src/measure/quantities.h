// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversions.h"
#include "measurementdisplay.h"
#include "measurementrecord.h"

#include <array>
#include <cstddef>

// The quantities the program measures, in the order of the table below.
enum class Quantity
{
    Ph,           // pH
    PhMillivolts, // electrode millivolts
    PhTemp,       // degrees Celsius, the temperature the next pH is computed at
    Therm1,       // degrees Celsius
    Therm2,       // degrees Celsius
    Therm3,       // degrees Celsius
    FlowHz,       // gauge pulses per second
    FlowLpm,      // litres per minute
    TotalLiters,  // litres since the totaliser was reset
};

// The numbers of a log row, in the order they are written.
enum class LogColumn
{
    Therm1,
    Therm2,
    Therm3,
    PhMillivolts,
    Ph,
    FlowHz,
    LitersPerMin,
    Liters
};

// Everything the program says about one quantity, wherever it shows or
// stores it. Log files, topics and tables are read by other programs, so
// every text here is part of a format. A new consumer reads its field from
// here (adding the field), never from a list of its own.
struct QuantitySpec
{
    Quantity quantity;
    double MeasurementRecord::*field; // where the record keeps the latest value
    // What the conversions round the value to; NotFixed where they do not.
    int decimals;

    // The log file: its column (NotLogged: none), the title in the header's
    // column line, and whether the item is the read-out's text rather than a
    // number.
    int logColumn;
    const char *logTitle;
    bool loggedAsReadout;
    // The review window's trace name and unit, and the title of its column
    // in the review's Save Plot table.
    const char *reviewName;
    const char *reviewUnit;
    const char *reviewCsvTitle;
    // The title of its column in the main window's trend table; nullptr for
    // a quantity the trend does not draw (the trend draws the electrode in
    // volts).
    const char *trendCsvTitle;

    // Publishing: the last level of its topic and its key in the state
    // object; the unit a dashboard labels it with (UTF-8, empty for pH); what
    // Home Assistant's discovery names and classes it as (no device class:
    // nullptr).
    const char *topicKey;
    const char *unit;
    const char *dashboardName;
    const char *deviceClass;
    const char *stateClass;

    // The main window: its read-out and that frame's caption, its bar (if it
    // has one) and the bar's caption.
    Readout readout;
    const char *readoutCaption;
    bool hasBar;
    Bar bar;
    const char *barCaption;

    // Alarms: the deadband a new limit starts with, in the unit the limits
    // are in (1 % of the span for temperatures, 5 % for flow, 0.05 for pH),
    // and whether limits may be set on it at all (the pH temperature is a
    // thermistor's reading copied, alarmed there). The limits on the total
    // judge how fast it grows, in litres an hour (a leak, a supply that
    // stopped), so they go by a key and a name of their own.
    double defaultDeadband;
    bool alarmable;
    bool alarmOnHourlyRate;
    const char *alarmKey;
    const char *alarmName;
};

// The deadband a new limit on the flow starts with (5 % of its span), in
// litres a minute; the frequency's is the same flow in gauge pulses
// (28.75 Hz), so that a limit set on either returns at the same flow.
inline constexpr double FlowDeadbandLpm = 0.25;

namespace QuantityTable {
inline constexpr int NotFixed = -1;
inline constexpr int NotLogged = -1;
} // namespace QuantityTable

// In the order of Quantity.
inline constexpr std::array<QuantitySpec, 9> Quantities{{
    {Quantity::Ph,
     &MeasurementRecord::PhValue,
     4,
     int(LogColumn::Ph),
     "Calculated pH value",
     false,
     "pH",
     "pH",
     "pH",
     "pH",
     "ph",
     "",
     "pH",
     "ph",
     "measurement",
     Readout::pH,
     "pH",
     false,
     Bar{},
     "",
     0.05,
     true,
     false,
     "ph",
     "pH"},
    {Quantity::PhMillivolts,
     &MeasurementRecord::PhMillivolts,
     QuantityTable::NotFixed,
     int(LogColumn::PhMillivolts),
     "pH Millivolts",
     false,
     "pH Millivolts",
     "mV",
     "ph_mV",
     "volts",
     "ph_mv",
     "mV",
     "pH electrode",
     "voltage",
     "measurement",
     Readout::mV,
     "mV",
     false,
     Bar{},
     "",
     3.0,
     true,
     false,
     "ph_mv",
     "pH electrode"},
    {Quantity::PhTemp,
     &MeasurementRecord::PhTemp,
     QuantityTable::NotFixed,
     QuantityTable::NotLogged,
     nullptr,
     false,
     nullptr,
     nullptr,
     nullptr,
     "temperature_C",
     "temperature_ph",
     "\u00b0C",
     "pH temperature",
     "temperature",
     "measurement",
     Readout::Temp,
     "Temp",
     false,
     Bar{},
     "",
     1.0,
     false,
     false,
     "temperature_ph",
     "pH temperature"},
    {Quantity::Therm1,
     &MeasurementRecord::Therm1,
     QuantityTable::NotFixed,
     int(LogColumn::Therm1),
     "Therm1",
     false,
     "Therm1",
     "\u00b0C",
     "therm1_C",
     nullptr,
     "therm1",
     "\u00b0C",
     "Thermistor 1",
     "temperature",
     "measurement",
     Readout::Therm1,
     "Thermistor 1",
     true,
     Bar::Therm1,
     "",
     1.0,
     true,
     false,
     "therm1",
     "Thermistor 1"},
    {Quantity::Therm2,
     &MeasurementRecord::Therm2,
     QuantityTable::NotFixed,
     int(LogColumn::Therm2),
     "Therm2",
     false,
     "Therm2",
     "\u00b0C",
     "therm2_C",
     nullptr,
     "therm2",
     "\u00b0C",
     "Thermistor 2",
     "temperature",
     "measurement",
     Readout::Therm2,
     "Thermistor 2",
     true,
     Bar::Therm2,
     "",
     1.0,
     true,
     false,
     "therm2",
     "Thermistor 2"},
    {Quantity::Therm3,
     &MeasurementRecord::Therm3,
     QuantityTable::NotFixed,
     int(LogColumn::Therm3),
     "Therm3",
     false,
     "Therm3",
     "\u00b0C",
     "therm3_C",
     nullptr,
     "therm3",
     "\u00b0C",
     "Thermistor 3",
     "temperature",
     "measurement",
     Readout::Therm3,
     "Thermistor 3",
     true,
     Bar::Therm3,
     "",
     1.0,
     true,
     false,
     "therm3",
     "Thermistor 3"},
    {Quantity::FlowHz,
     &MeasurementRecord::FlowHz,
     QuantityTable::NotFixed,
     int(LogColumn::FlowHz),
     "Flow Frequency",
     false,
     "Flow Frequency",
     "Hz",
     "flow_Hz",
     nullptr,
     "flow_hz",
     "Hz",
     "Flow frequency",
     "frequency",
     "measurement",
     Readout::Hz,
     "Frequency",
     false,
     Bar{},
     "",
     FlowDeadbandLpm *PulsesPerLiter / 60,
     true,
     false,
     "flow_hz",
     "Flow frequency"},
    {Quantity::FlowLpm,
     &MeasurementRecord::LitersPerMin,
     2,
     int(LogColumn::LitersPerMin),
     "Liters/min",
     false,
     "Liters/min",
     "L/min",
     "flow_L_per_min",
     nullptr,
     "flow_lpm",
     "L/min",
     "Flow",
     "volume_flow_rate",
     "measurement",
     Readout::LitersPerMin,
     "Liters / min",
     true,
     Bar::Flow,
     "L/min",
     FlowDeadbandLpm,
     true,
     false,
     "flow_lpm",
     "Flow"},
    // The log keeps the total as the read-out shows it. The totaliser can be
    // reset; Home Assistant takes a drop as a new cycle.
    {Quantity::TotalLiters,
     &MeasurementRecord::TotalLiters,
     2,
     int(LogColumn::Liters),
     "Liters",
     true,
     "Liters",
     "L",
     "liters",
     nullptr,
     "total_l",
     "L",
     "Total volume",
     "water",
     "total_increasing",
     Readout::Liters,
     "Total Liters",
     true,
     Bar::Liters,
     "Total Liters",
     15.0,
     true,
     true,
     "total_lph",
     "Total volume per hour"},
}};

inline constexpr std::size_t QuantityCount = Quantities.size();

constexpr const QuantitySpec &quantitySpec(Quantity q)
{
    return Quantities[static_cast<std::size_t>(q)];
}

// How many quantities the log writes, and which one is in a column.
constexpr std::size_t loggedQuantityCount()
{
    std::size_t n = 0;
    for (const QuantitySpec &s : Quantities)
        n += s.logColumn != QuantityTable::NotLogged ? 1 : 0;
    return n;
}
inline constexpr std::size_t LogColumnCount = loggedQuantityCount();
constexpr const QuantitySpec &quantitySpec(LogColumn c)
{
    for (const QuantitySpec &s : Quantities) {
        if (s.logColumn == static_cast<int>(c))
            return s;
    }
    return Quantities[0]; // not reached: every column has its quantity (checked below)
}
constexpr const QuantitySpec &quantitySpec(Readout r)
{
    for (const QuantitySpec &s : Quantities) {
        if (s.readout == r)
            return s;
    }
    return Quantities[0]; // not reached (checked below)
}
constexpr const QuantitySpec &quantitySpec(Bar b)
{
    for (const QuantitySpec &s : Quantities) {
        if (s.hasBar && s.bar == b)
            return s;
    }
    return Quantities[0]; // not reached (checked below)
}

namespace QuantityTable {
constexpr bool wellFormed()
{
    for (std::size_t i = 0; i < Quantities.size(); ++i) {
        if (Quantities[i].quantity != static_cast<Quantity>(i))
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            const QuantitySpec &a = Quantities[i];
            const QuantitySpec &b = Quantities[j];
            if (a.readout == b.readout || (a.hasBar && b.hasBar && a.bar == b.bar) ||
                (a.logColumn != NotLogged && a.logColumn == b.logColumn))
                return false;
        }
        const int column = Quantities[i].logColumn;
        if (column != NotLogged && (column < 0 || column >= int(LogColumnCount)))
            return false;
    }
    return true;
}
static_assert(wellFormed(), "one entry per quantity in its order; read-outs, bars and log "
                            "columns each once");
} // namespace QuantityTable
