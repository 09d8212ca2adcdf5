// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakhold.h"

#include <cmath>

void PeakHold::record(double value)
{
    if (!std::isfinite(value))
        return;
    if (m_empty) {
        m_min = m_max = value;
        m_empty = false;
    } else if (value >= m_min && value <= m_max) {
        return;
    } else {
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
    }
    emit changed();
}

void PeakHold::reset()
{
    m_empty = true;
    m_min = m_max = 0;
    emit changed();
}
