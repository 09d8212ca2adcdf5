// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quantities.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// What one polling cycle accepted, for whoever listens to the measurements
// beyond the window (publishing, for one); a quantity no module gave this cycle is
// absent.
struct CycleReadings
{
    QDateTime at; // when the cycle ended
    std::array<std::optional<double>, QuantityCount> values{};

    std::optional<double> &operator[](Quantity q) { return values[static_cast<std::size_t>(q)]; }
    const std::optional<double> &operator[](Quantity q) const
    {
        return values[static_cast<std::size_t>(q)];
    }
    bool empty() const
    {
        for (const auto &v : values)
            if (v)
                return false;
        return true;
    }
};

// Told by the poller of every accepted reading as it is taken, and of every
// cycle that ends. Called on the UI thread; must not block it.
class ReadingListener
{
public:
    virtual ~ReadingListener() = default;
    virtual void readingAccepted(Quantity quantity, double value) = 0;
    virtual void cycleFinished(const CycleReadings &cycle) = 0;
};

// Hands every reading and cycle on to several listeners, in the order they
// were added (alarms first, so that an alarm's evaluation sees the reading
// before anything publishes it).
class ReadingFanOut : public ReadingListener
{
public:
    void add(ReadingListener *listener)
    {
        if (listener &&
            std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            m_listeners.push_back(listener);
    }
    void remove(ReadingListener *listener)
    {
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                          m_listeners.end());
    }
    void readingAccepted(Quantity quantity, double value) override
    {
        for (ReadingListener *l : m_listeners)
            l->readingAccepted(quantity, value);
    }
    void cycleFinished(const CycleReadings &cycle) override
    {
        for (ReadingListener *l : m_listeners)
            l->cycleFinished(cycle);
    }

private:
    std::vector<ReadingListener *> m_listeners;
};
