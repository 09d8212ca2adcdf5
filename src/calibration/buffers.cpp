// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffers.h"

#include "measure/conversions.h"
#include "measure/decimalround.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// pH of the standard buffers from 0 to 50 degrees Celsius in steps of 5.
// 4.01: the NBS standard values for 0.05 mol/kg potassium hydrogen phthalate,
// R. G. Bates, "Revised standard values for pH measurements from 0 to 95 C",
// J. Res. Natl. Bur. Stand. 66A (1962) 179. 10.01: the NBS standard values
// for 0.025 mol/kg sodium bicarbonate with 0.025 mol/kg sodium carbonate,
// "Two New Standards for the pH Scale", J. Res. Natl. Bur. Stand. 73A (1969)
// 37. 7.00: the common technical phosphate buffer table (0.041 mol/L Na2HPO4 +
// 0.026 mol/L KH2PO4), as process pH analysers' manuals and buffer labels
// print it; labels differ by up to 0.01 pH at the ends of the range, and a
// bottle whose label says otherwise is taken as the operator's own at its
// labelled pH.
constexpr double TableStepC = 5;
constexpr std::size_t TableRows = 11;
constexpr std::array<double, TableRows> Phthalate = {4.003, 3.999, 3.998, 3.999, 4.002, 4.008,
                                                     4.015, 4.024, 4.035, 4.047, 4.060};
constexpr std::array<double, TableRows> Phosphate = {7.12, 7.09, 7.06, 7.04, 7.02, 7.00,
                                                     6.99, 6.99, 6.98, 6.98, 6.97};
constexpr std::array<double, TableRows> Carbonate = {10.317, 10.245, 10.179, 10.118, 10.062, 10.012,
                                                     9.966,  9.925,  9.889,  9.856,  9.828};

const std::array<double, TableRows> *column(Buffer buffer)
{
    switch (buffer) {
    case Buffer::Ph4_01:
        return &Phthalate;
    case Buffer::Ph7_00:
        return &Phosphate;
    case Buffer::Ph10_01:
        return &Carbonate;
    case Buffer::Own:
        break;
    }
    return nullptr;
}

// The pH computation reads V = offset + slope * x, with x this: the point's
// distance from pH 7 in ideal electrode volts at its temperature.
double unitSlopeVolts(const BufferPoint &p)
{
    return (p.ph - 7) * NernstVoltsPerPhKelvin * (p.celsius + KelvinOffset);
}

} // namespace

std::optional<double> nominalPh(Buffer buffer)
{
    switch (buffer) {
    case Buffer::Ph4_01:
        return 4.01;
    case Buffer::Ph7_00:
        return 7.00;
    case Buffer::Ph10_01:
        return 10.01;
    case Buffer::Own:
        break;
    }
    return std::nullopt;
}

std::optional<double> bufferPh(Buffer buffer, double celsius)
{
    const std::array<double, TableRows> *ph = column(buffer);
    if (!ph || !(celsius >= BufferTableLowestC && celsius <= BufferTableHighestC))
        return std::nullopt;
    const double steps = (celsius - BufferTableLowestC) / TableStepC;
    const auto row = std::min(static_cast<std::size_t>(steps), TableRows - 2);
    const double within = steps - static_cast<double>(row);
    return (*ph)[row] + within * ((*ph)[row + 1] - (*ph)[row]);
}

std::optional<BufferFit> fitBuffers(std::span<const BufferPoint> points, double keptSlope)
{
    // The pH computation is linear in the volts: V = offset + slope * x with
    // x the point's unit-slope volts. Fit that line.
    if (points.empty())
        return std::nullopt;
    if (points.size() == 1) {
        const BufferPoint &p = points.front();
        const double offset = p.millivolts / 1000 - keptSlope * unitSlopeVolts(p);
        if (!std::isfinite(offset))
            return std::nullopt;
        return BufferFit{offset, keptSlope, std::nullopt};
    }
    const auto n = static_cast<double>(points.size());
    double meanX = 0;
    double meanV = 0;
    for (const BufferPoint &p : points) {
        meanX += unitSlopeVolts(p) / n;
        meanV += p.millivolts / 1000 / n;
    }
    double sxx = 0;
    double sxv = 0;
    for (const BufferPoint &p : points) {
        const double dx = unitSlopeVolts(p) - meanX;
        sxx += dx * dx;
        sxv += dx * (p.millivolts / 1000 - meanV);
    }
    if (sxx == 0 || sxv == 0)
        return std::nullopt;
    BufferFit fit{meanV - sxv / sxx * meanX, sxv / sxx, std::nullopt};
    if (!std::isfinite(fit.offset) || !std::isfinite(fit.slope))
        return std::nullopt;
    if (points.size() >= 3) {
        double worst = 0;
        for (const BufferPoint &p : points) {
            const double kT = NernstVoltsPerPhKelvin * (p.celsius + KelvinOffset);
            const double computedPh = 7 + (p.millivolts / 1000 - fit.offset) / (fit.slope * kT);
            worst = std::max(worst, std::abs(computedPh - p.ph));
        }
        fit.worstResidualPh = worst;
    }
    return fit;
}

ElectrodeHealth judgeElectrode(double offset, double slope)
{
    ElectrodeHealth h{};
    h.slopePercent = slope / StartupPhSlope * 100;
    h.offsetMv = (offset - StartupPhOffset) * 1000;
    // Judged as shown, to a tenth: a slope shown as 95.0 % is accepted.
    const double percent = roundDecimal(h.slopePercent, 1);
    h.slopeAccepted = percent >= SlopeAcceptedLowPercent && percent <= SlopeAcceptedHighPercent;
    h.offsetAccepted =
        std::abs(roundDecimal(h.offsetMv, 1)) <= ElectrodeOffsetAcceptedMv * StartupPhSlope;
    return h;
}
