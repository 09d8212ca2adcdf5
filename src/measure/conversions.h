// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measurementrecord.h"

#include <QtGlobal>

// Gauge pulses per litre.
inline constexpr double PulsesPerLiter = 6900;
// The highest flow frequency accepted, in hertz; anything above reads as 0.
inline constexpr double MaxFlowHz = 90000;
// Theoretical electrode response, volts per pH unit and kelvin.
inline constexpr double NernstVoltsPerPhKelvin = 0.000198416;
inline constexpr double KelvinOffset = 273.15;

// The calibration at start-up where none is stored: the stored offset and
// slope replace these as the program starts (SetStartupCalibration), each
// only when it is stored and a number.
inline constexpr double StartupPhOffset = 2.5777;
inline constexpr double StartupPhSlope = 4.5427;

void CalcFlow(MeasurementRecord &rec, double frequencyHz);
void StorePhReading(MeasurementRecord &rec, double millivolts);
// Leaves PhValue as it was when the result would not be a finite number
// (slope 0, a temperature of absolute zero, overflow).
void CalcPh(MeasurementRecord &rec);
void TakePhTemp(MeasurementRecord &rec);
// Index 0, 1, 2 of the option array picks thermistor 1, 2, 3.
void optTherm_Click(MeasurementRecord &rec, OptionIndex index);
