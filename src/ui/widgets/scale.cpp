// SPDX-License-Identifier: GPL-3.0-or-later
#include "scale.h"

#include <algorithm>
#include <cmath>

namespace Scale {

static bool usable(double minimum, double maximum, double length)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum && length > 0;
}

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
    if (!usable(minimum, maximum, length) || minSpacing <= 0)
        return {};
    const double span = maximum - minimum;
    const int maxTicks = std::max(1, static_cast<int>(std::floor(length / minSpacing)));
    const double raw = span / maxTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (magnitude * m >= raw) {
            step = magnitude * m;
            break;
        }
    }
    QList<double> out;
    const double first = std::ceil(minimum / step - 1e-9) * step;
    for (int i = 0;; ++i) {
        double v = first + i * step;
        if (v > maximum + step * 1e-9)
            break;
        if (std::fabs(v) < step * 1e-9)
            v = 0;
        out.append(v);
    }
    return out;
}

} // namespace Scale
