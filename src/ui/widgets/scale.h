// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <optional>

// Pure geometry of an instrument scale, shared by the slide and the knob.
namespace Scale {

// Where a value falls along a scale of the given length in pixels, measured
// from the minimum's end and clamped to the scale. None when the scale is
// empty (minimum at or above maximum) or a value is not finite.
std::optional<double> position(double value, double minimum, double maximum, double length);

// The value at a position along the scale; the inverse of position().
std::optional<double> valueAt(double position, double minimum, double maximum, double length);

// Tick values for labels at least minSpacing pixels apart along the length.
// Both ends are always ticked, so the operator reads the whole range. The
// step is "nice" (1, 2 or 5 times a power of ten); where a nice step that
// fits also divides both ends, the ticks are its multiples and meet both
// ends exactly. Otherwise the ticks are the multiples of the nicest step
// that fits plus the two ends, less any multiple that would crowd an end's
// label. A scale too short for two labels gets its minimum alone; an empty
// scale has no ticks.
QList<double> ticks(double minimum, double maximum, double length, double minSpacing);

// A scale label: the read-outs' number form (ASCII digits, the locale's
// decimal separator, no grouping, never "-0").
QString labelText(double value);

} // namespace Scale
