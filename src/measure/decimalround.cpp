// SPDX-License-Identifier: GPL-3.0-or-later
#include "decimalround.h"

#include <charconv>
#include <cmath>

double roundDecimal(double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0)
        return value;
    // to_chars with a precision prints the exact binary value correctly
    // rounded, ties to even, independent of the C locale; reading the text
    // back gives the nearest double to the rounded decimal.
    char buf[400];
    const auto printed =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (printed.ec != std::errc())
        return value;
    double out = value;
    std::from_chars(buf, printed.ptr, out);
    return out == 0 ? 0.0 : out; // no negative zero on a read-out
}
