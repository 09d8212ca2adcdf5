// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstddef>

// What the polling procedures and the calibration read write to: the model,
// which keeps it for the windows.
enum class Readout
{
    Hz,
    LitersPerMin,
    Liters,
    mV,
    pH,
    Temp,
    Therm1,
    Therm2,
    Therm3
};
inline constexpr std::size_t ReadoutCount = 9;
enum class Bar
{
    Flow,
    Liters,
    Therm1,
    Therm2,
    Therm3
};
enum class Channel
{
    Flow,
    Ph,
    Therm
};

class MeasurementDisplay
{
public:
    virtual ~MeasurementDisplay() = default;
    virtual void setReadout(Readout readout, const QString &text) = 0;
    // A reading on the bar: it counts towards the bar's peak marks.
    virtual void setBar(Bar bar, double value) = 0;
    // The bar back to 0 as a switch-off leaves it; not a reading.
    virtual void clearBar(Bar bar) = 0;
};
