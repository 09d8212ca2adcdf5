// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Rounds to the given number of decimals, ties to even, judged on the exact
// binary value: 2.675 is stored just below the half and gives 2.67, while
// 0.125 is exactly half and gives 0.12. Non-finite values pass through.
double roundDecimal(double value, int decimals);
