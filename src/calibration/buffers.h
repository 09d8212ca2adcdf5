// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>

// Calibrating the probe against standard buffer solutions: what each buffer's
// pH is at a temperature, and the offset and slope that make the pH
// computation give the buffers' pH from the millivolts read in them.

enum class Buffer
{
    Ph4_01,  // potassium hydrogen phthalate, 0.05 mol/kg
    Ph7_00,  // phosphate, 0.041 mol/L Na2HPO4 + 0.026 mol/L KH2PO4
    Ph10_01, // sodium bicarbonate + sodium carbonate, 0.025 mol/kg each
    Own,     // the operator's own, at the pH the operator gives
};

// The temperatures the buffer table covers, in degrees Celsius.
inline constexpr double BufferTableLowestC = 0;
inline constexpr double BufferTableHighestC = 50;

// The pH a buffer is labelled with (its pH at 25 degrees); nothing for the
// operator's own.
std::optional<double> nominalPh(Buffer buffer);
// A standard buffer's pH at a temperature, interpolated linearly between the
// table's rows; nothing outside the table or for the operator's own.
std::optional<double> bufferPh(Buffer buffer, double celsius);

// One buffer as the probe read it.
struct BufferPoint
{
    double millivolts; // at the module
    double ph;         // the buffer's pH at its temperature
    double celsius;    // the temperature the pH is computed at
};

struct BufferFit
{
    double offset; // volts, as PhOffset
    double slope;  // as PhSlope
    // The largest distance, in pH, between a point's buffer pH and the pH
    // the fit computes from its millivolts; only for three or more points,
    // since fewer are met exactly.
    std::optional<double> worstResidualPh;
};

// One point: the offset that makes the point read its buffer's pH, the slope
// kept. Two points: the offset and slope that meet both exactly. Three or
// more: the least-squares line through them. Nothing when the points give no
// slope (none, the same pH and temperature twice, or the same millivolts).
std::optional<BufferFit> fitBuffers(std::span<const BufferPoint> points, double keptSlope);

// How a calibration compares with the built-in one of a healthy electrode.
struct ElectrodeHealth
{
    double slopePercent; // of the built-in slope
    double offsetMv;     // the offset's distance from the built-in offset, at the module
    bool slopeAccepted;
    bool offsetAccepted;
};

// A healthy electrode's slope lies within these percentages of the ideal one.
inline constexpr double SlopeAcceptedLowPercent = 95;
inline constexpr double SlopeAcceptedHighPercent = 105;
// A healthy electrode reads within 30 mV of zero in a pH 7 buffer; the module
// amplifies the electrode by the built-in slope, so the distance at the
// module may be that many times larger.
inline constexpr double ElectrodeOffsetAcceptedMv = 30;

ElectrodeHealth judgeElectrode(double offset, double slope);
