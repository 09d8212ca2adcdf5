// SPDX-License-Identifier: GPL-3.0-or-later
#include "hourlyrate.h"

std::optional<double> HourlyRate::add(double total)
{
    constexpr qint64 Hour = 3600;
    constexpr qint64 Minute = 60;
    if (m_any) {
        ++m_elapsed;
        // Never backwards: a reset loses at most what one reading added.
        if (total < m_lastTotal)
            m_offset += m_lastTotal - total;
    }
    m_any = true;
    m_lastTotal = total;
    const double grown = total + m_offset;
    if (m_samples.empty() || m_elapsed - m_samples.back().first >= Minute)
        m_samples.emplace_back(m_elapsed, grown);
    // The oldest kept is the newest an hour of readings old or more.
    while (m_samples.size() > 1 && m_elapsed - m_samples[1].first >= Hour)
        m_samples.pop_front();
    const auto &[since, then] = m_samples.front();
    if (m_elapsed - since < Hour)
        return std::nullopt;
    return (grown - then) * double(Hour) / double(m_elapsed - since);
}
