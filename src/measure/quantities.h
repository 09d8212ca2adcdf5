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
    {.quantity = Quantity::Ph,
     .field = &MeasurementRecord::PhValue,
     .decimals = 4,
     .logColumn = int(LogColumn::Ph),
     .logTitle = "Calculated pH value",
     .loggedAsReadout = false,
     .reviewName = "pH",
     .reviewUnit = "pH",
     .reviewCsvTitle = "pH",
     .trendCsvTitle = "pH",
     .topicKey = "ph",
     .unit = "",
     .dashboardName = "pH",
     .deviceClass = "ph",
     .stateClass = "measurement",
     .readout = Readout::pH,
     .readoutCaption = "pH",
     .hasBar = false,
     .bar = Bar{},
     .barCaption = "",
     .defaultDeadband = 0.05,
     .alarmable = true,
     .alarmOnHourlyRate = false,
     .alarmKey = "ph",
     .alarmName = "pH"},
    {.quantity = Quantity::PhMillivolts,
     .field = &MeasurementRecord::PhMillivolts,
     .decimals = QuantityTable::NotFixed,
     .logColumn = int(LogColumn::PhMillivolts),
     .logTitle = "pH Millivolts",
     .loggedAsReadout = false,
     .reviewName = "pH Millivolts",
     .reviewUnit = "mV",
     .reviewCsvTitle = "ph_mV",
     .trendCsvTitle = "volts",
     .topicKey = "ph_mv",
     .unit = "mV",
     .dashboardName = "pH electrode",
     .deviceClass = "voltage",
     .stateClass = "measurement",
     .readout = Readout::mV,
     .readoutCaption = "mV",
     .hasBar = false,
     .bar = Bar{},
     .barCaption = "",
     .defaultDeadband = 3.0,
     .alarmable = true,
     .alarmOnHourlyRate = false,
     .alarmKey = "ph_mv",
     .alarmName = "pH electrode"},
    {.quantity = Quantity::PhTemp,
     .field = &MeasurementRecord::PhTemp,
     .decimals = QuantityTable::NotFixed,
     .logColumn = QuantityTable::NotLogged,
     .logTitle = nullptr,
     .loggedAsReadout = false,
     .reviewName = nullptr,
     .reviewUnit = nullptr,
     .reviewCsvTitle = nullptr,
     .trendCsvTitle = "temperature_C",
     .topicKey = "temperature_ph",
     .unit = "\u00b0C",
     .dashboardName = "pH temperature",
     .deviceClass = "temperature",
     .stateClass = "measurement",
     .readout = Readout::Temp,
     .readoutCaption = "Temp",
     .hasBar = false,
     .bar = Bar{},
     .barCaption = "",
     .defaultDeadband = 1.0,
     .alarmable = false,
     .alarmOnHourlyRate = false,
     .alarmKey = "temperature_ph",
     .alarmName = "pH temperature"},
    {.quantity = Quantity::Therm1,
     .field = &MeasurementRecord::Therm1,
     .decimals = QuantityTable::NotFixed,
     .logColumn = int(LogColumn::Therm1),
     .logTitle = "Therm1",
     .loggedAsReadout = false,
     .reviewName = "Therm1",
     .reviewUnit = "\u00b0C",
     .reviewCsvTitle = "therm1_C",
     .trendCsvTitle = nullptr,
     .topicKey = "therm1",
     .unit = "\u00b0C",
     .dashboardName = "Thermistor 1",
     .deviceClass = "temperature",
     .stateClass = "measurement",
     .readout = Readout::Therm1,
     .readoutCaption = "Thermistor 1",
     .hasBar = true,
     .bar = Bar::Therm1,
     .barCaption = "",
     .defaultDeadband = 1.0,
     .alarmable = true,
     .alarmOnHourlyRate = false,
     .alarmKey = "therm1",
     .alarmName = "Thermistor 1"},
    {.quantity = Quantity::Therm2,
     .field = &MeasurementRecord::Therm2,
     .decimals = QuantityTable::NotFixed,
     .logColumn = int(LogColumn::Therm2),
     .logTitle = "Therm2",
     .loggedAsReadout = false,
     .reviewName = "Therm2",
     .reviewUnit = "\u00b0C",
     .reviewCsvTitle = "therm2_C",
     .trendCsvTitle = nullptr,
     .topicKey = "therm2",
     .unit = "\u00b0C",
     .dashboardName = "Thermistor 2",
     .deviceClass = "temperature",
     .stateClass = "measurement",
     .readout = Readout::Therm2,
     .readoutCaption = "Thermistor 2",
     .hasBar = true,
     .bar = Bar::Therm2,
     .barCaption = "",
     .defaultDeadband = 1.0,
     .alarmable = true,
     .alarmOnHourlyRate = false,
     .alarmKey = "therm2",
     .alarmName = "Thermistor 2"},
    {.quantity = Quantity::Therm3,
     .field = &MeasurementRecord::Therm3,
     .decimals = QuantityTable::NotFixed,
     .logColumn = int(LogColumn::Therm3),
     .logTitle = "Therm3",
     .loggedAsReadout = false,
     .reviewName = "Therm3",
     .reviewUnit = "\u00b0C",
     .reviewCsvTitle = "therm3_C",
     .trendCsvTitle = nullptr,
     .topicKey = "therm3",
     .unit = "\u00b0C",
     .dashboardName = "Thermistor 3",
     .deviceClass = "temperature",
     .stateClass = "measurement",
     .readout = Readout::Therm3,
     .readoutCaption = "Thermistor 3",
     .hasBar = true,
     .bar = Bar::Therm3,
     .barCaption = "",
     .defaultDeadband = 1.0,
     .alarmable = true,
     .alarmOnHourlyRate = false,
     .alarmKey = "therm3",
     .alarmName = "Thermistor 3"},
    {.quantity = Quantity::FlowHz,
     .field = &MeasurementRecord::FlowHz,
     .decimals = QuantityTable::NotFixed,
     .logColumn = int(LogColumn::FlowHz),
     .logTitle = "Flow Frequency",
     .loggedAsReadout = false,
     .reviewName = "Flow Frequency",
     .reviewUnit = "Hz",
     .reviewCsvTitle = "flow_Hz",
     .trendCsvTitle = nullptr,
     .topicKey = "flow_hz",
     .unit = "Hz",
     .dashboardName = "Flow frequency",
     .deviceClass = "frequency",
     .stateClass = "measurement",
     .readout = Readout::Hz,
     .readoutCaption = "Frequency",
     .hasBar = false,
     .bar = Bar{},
     .barCaption = "",
     .defaultDeadband = FlowDeadbandLpm * PulsesPerLiter / 60,
     .alarmable = true,
     .alarmOnHourlyRate = false,
     .alarmKey = "flow_hz",
     .alarmName = "Flow frequency"},
    {.quantity = Quantity::FlowLpm,
     .field = &MeasurementRecord::LitersPerMin,
     .decimals = 2,
     .logColumn = int(LogColumn::LitersPerMin),
     .logTitle = "Liters/min",
     .loggedAsReadout = false,
     .reviewName = "Liters/min",
     .reviewUnit = "L/min",
     .reviewCsvTitle = "flow_L_per_min",
     .trendCsvTitle = nullptr,
     .topicKey = "flow_lpm",
     .unit = "L/min",
     .dashboardName = "Flow",
     .deviceClass = "volume_flow_rate",
     .stateClass = "measurement",
     .readout = Readout::LitersPerMin,
     .readoutCaption = "Liters / min",
     .hasBar = true,
     .bar = Bar::Flow,
     .barCaption = "L/min",
     .defaultDeadband = FlowDeadbandLpm,
     .alarmable = true,
     .alarmOnHourlyRate = false,
     .alarmKey = "flow_lpm",
     .alarmName = "Flow"},
    // The log keeps the total as the read-out shows it. The totaliser can be
    // reset; Home Assistant takes a drop as a new cycle.
    {.quantity = Quantity::TotalLiters,
     .field = &MeasurementRecord::TotalLiters,
     .decimals = 2,
     .logColumn = int(LogColumn::Liters),
     .logTitle = "Liters",
     .loggedAsReadout = true,
     .reviewName = "Liters",
     .reviewUnit = "L",
     .reviewCsvTitle = "liters",
     .trendCsvTitle = nullptr,
     .topicKey = "total_l",
     .unit = "L",
     .dashboardName = "Total volume",
     .deviceClass = "water",
     .stateClass = "total_increasing",
     .readout = Readout::Liters,
     .readoutCaption = "Total Liters",
     .hasBar = true,
     .bar = Bar::Liters,
     .barCaption = "Total Liters",
     .defaultDeadband = 15.0,
     .alarmable = true,
     .alarmOnHourlyRate = true,
     .alarmKey = "total_lph",
     .alarmName = "Total volume per hour"},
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
