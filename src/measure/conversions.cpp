// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversions.h"

#include "decimalround.h"
#include "measurementrecord.h"
#include "quantities.h"

#include <cmath>

namespace {
// The decimals the table of quantities gives the value.
constexpr int decimalsOf(Quantity q)
{
    return quantitySpec(q).decimals;
}
static_assert(decimalsOf(Quantity::FlowLpm) == 2 && decimalsOf(Quantity::TotalLiters) == 2 &&
              decimalsOf(Quantity::Ph) == 4);
} // namespace

void CalcFlow(MeasurementRecord &rec, double frequencyHz)
{
    if (frequencyHz > MaxFlowHz)
        frequencyHz = 0;
    rec.FlowHz = frequencyHz;
    rec.LitersPerMin =
        roundDecimal(rec.FlowHz * 60 / PulsesPerLiter, decimalsOf(Quantity::FlowLpm));
    rec.PulseTotal = rec.PulseTotal + rec.FlowHz;
    rec.TotalLiters =
        roundDecimal(rec.PulseTotal / PulsesPerLiter, decimalsOf(Quantity::TotalLiters));
}

void StorePhReading(MeasurementRecord &rec, double millivolts)
{
    rec.PhMillivolts = millivolts;
    rec.PhVolts = rec.PhMillivolts / 1000;
}

void CalcPh(MeasurementRecord &rec)
{
    const double t = rec.PhTemp + KelvinOffset;
    double x = rec.PhVolts - rec.PhOffset;
    x = x / NernstVoltsPerPhKelvin;
    x = x / rec.PhSlope;
    x = x / t;
    x = x + 7;
    if (!std::isfinite(x))
        return;
    rec.PhValue = roundDecimal(x, decimalsOf(Quantity::Ph));
}

void TakePhTemp(MeasurementRecord &rec)
{
    switch (rec.ThermSelect) {
    case 1:
        rec.PhTemp = rec.Therm1;
        break;
    case 2:
        rec.PhTemp = rec.Therm2;
        break;
    case 3:
        rec.PhTemp = rec.Therm3;
        break;
    default:
        break;
    }
}

void optTherm_Click(MeasurementRecord &rec, OptionIndex index)
{
    if (index >= 0 && index <= 2)
        rec.ThermSelect = static_cast<qint16>(index + 1);
}
