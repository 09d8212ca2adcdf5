// SPDX-License-Identifier: GPL-3.0-or-later
#include "scale.h"

#include "measure/textforms.h"

#include <algorithm>
#include <cmath>

namespace Scale {

namespace {

bool usable(double minimum, double maximum, double length)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum &&
           std::isfinite(length) && length > 0;
}

// Whether value is a whole multiple of step, allowing for the rounding of
// decimal steps such as 0.2.
bool isMultiple(double value, double step)
{
    const double q = value / step;
    return std::fabs(q - std::round(q)) < 1e-9 * std::max(1.0, std::fabs(q));
}

// The smallest step of the form 1, 2 or 5 times a power of ten at or above raw.
double niceStepAtLeast(double raw)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (magnitude * m >= raw * (1 - 1e-12))
            return magnitude * m;
    }
    return magnitude * 10;
}

// The next nice step above step.
double nextNiceStep(double step)
{
    return niceStepAtLeast(step * 1.0001);
}

// Multiples of step within [minimum, maximum], a tiny rounding slack allowed.
QList<double> multiples(double minimum, double maximum, double step)
{
    QList<double> out;
    const double first = std::ceil(minimum / step - 1e-9);
    const double last = std::floor(maximum / step + 1e-9);
    for (double k = first; k <= last; ++k)
        out.append(k == 0 ? 0.0 : k * step);
    return out;
}

} // namespace

std::optional<double> position(double value, double minimum, double maximum, double length)
{
    if (!usable(minimum, maximum, length) || !std::isfinite(value))
        return std::nullopt;
    const double f = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    return f * length;
}

std::optional<double> valueAt(double pos, double minimum, double maximum, double length)
{
    if (!usable(minimum, maximum, length) || !std::isfinite(pos))
        return std::nullopt;
    const double f = std::clamp(pos / length, 0.0, 1.0);
    return minimum + f * (maximum - minimum);
}

QList<double> ticks(double minimum, double maximum, double length, double minSpacing)
{
    if (!usable(minimum, maximum, length) || !(minSpacing > 0))
        return {};
    const double intervals = std::floor(length / minSpacing);
    if (intervals < 1)
        return {minimum};
    const double span = maximum - minimum;
    const double step = niceStepAtLeast(span / intervals);

    // A step meeting both ends is worth a little more room between labels,
    // not a scale of two or three labels where the plain step gives many.
    for (double s = step; s <= 2.5 * step * (1 + 1e-9) && s <= span * (1 + 1e-9);
         s = nextNiceStep(s)) {
        if (isMultiple(minimum, s) && isMultiple(maximum, s)) {
            QList<double> out = multiples(minimum, maximum, s);
            out.front() = minimum;
            out.back() = maximum;
            return out;
        }
    }

    const double crowded = minSpacing * span / length; // in scale units
    QList<double> out{minimum};
    for (double v : multiples(minimum, maximum, step)) {
        if (v - minimum >= crowded && maximum - v >= crowded)
            out.append(v);
    }
    out.append(maximum);
    return out;
}

// The read-outs' own number form, so that a tick and a read-out of the same
// value look alike in every locale. Only the text form is shared; the widgets
// still know nothing of units or the link.
QString labelText(double value)
{
    return numberToText(value);
}

} // namespace Scale
