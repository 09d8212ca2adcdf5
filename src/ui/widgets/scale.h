// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <optional>

// Pure geometry of an instrument scale, shared by the slide and the knob.
namespace Scale {

// Where a value falls along a scale of the given length in pixels, measured
// from the minimum's end and clamped to the scale. None when the scale is
// empty (minimum at or above maximum) or a value is not finite.
std::optional<double> position(double value, double minimum, double maximum, double length);

// The value at a position along the scale; the inverse of position().
std::optional<double> valueAt(double position, double minimum, double maximum, double length);

// Tick values at a "nice" spacing (1, 2 or 5 times a power of ten) so that
// labels at least minSpacing pixels apart fit along the length. Ticks lie
// within [minimum, maximum] and always include both ends' nearest nice
// multiples; an empty scale has no ticks.
QList<double> ticks(double minimum, double maximum, double length, double minSpacing);

} // namespace Scale
