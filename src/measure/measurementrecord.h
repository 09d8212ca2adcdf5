// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "datevalue.h"

#include <QString>
#include <QtGlobal>

// The Index of an element of an option-button array (optTherm_0 is 0).
using OptionIndex = qint16;

// On/off fields keep the values stored files and older tools know: false 0,
// true -1 (all bits set). Only exactly -1 counts as on.
inline constexpr qint16 SwitchOff = 0;
inline constexpr qint16 SwitchOn = -1;
inline bool isOn(qint16 flag)
{
    return flag == SwitchOn;
}

// The one record of the instrument package's current state. One instance
// exists for the whole run, owned where the application is put together.
struct MeasurementRecord
{
    qint16 PhOn = SwitchOff;
    qint16 FlowOn = SwitchOff;
    qint16 ThermOn = SwitchOff;
    double Therm1 = 0;       // degrees Celsius
    double Therm2 = 0;       // degrees Celsius
    double Therm3 = 0;       // degrees Celsius
    qint16 ThermSelect = 0;  // 1, 2 or 3 once started: the thermistor feeding PhTemp
    double FlowHz = 0;       // gauge pulses per second
    double LitersPerMin = 0; // 2 decimals
    double TotalLiters = 0;  // 2 decimals
    double PulseTotal = 0;   // sum of accepted frequency readings
    double PhTemp = 0;       // degrees Celsius used by CalcPh
    double PhValue = 0;      // pH, 4 decimals
    double PhVolts = 0;      // volts
    double PhMillivolts = 0; // millivolts
    double PhOffset = 0;     // volts that read as pH 7
    double PhSlope = 0;      // multiplier on the theoretical electrode response
    QString SerialNumber;
    DateValue CalDate;
};
