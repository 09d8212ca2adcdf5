// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

// What trendchild plots: tick i at TrendChildStart + i seconds.
inline const QDateTime TrendChildStart(QDate(2026, 12, 15), QTime(9, 30, 0));

struct TrendChildValues
{
    double ph;
    double temp;
    double volts;
};

inline TrendChildValues trendChildValues(int tick)
{
    return {6.5 + (tick % 97) * 0.0123, 18.0 + (tick % 31) * 0.37, -0.25 + (tick % 53) * 0.0091};
}
