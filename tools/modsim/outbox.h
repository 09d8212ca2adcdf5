// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modsim.h"

#include <deque>
#include <optional>
#include <vector>

// Reply bytes waiting for their moment on the line. A byte leaves the box
// only once the descriptor took it: a full pty buffer (EAGAIN) holds the byte
// back until the descriptor is writable again instead of losing it.
class Outbox
{
public:
    enum class Send
    {
        Done,    // everything due is written
        Blocked, // the descriptor is full; wait until it is writable
        Failed   // the descriptor is gone
    };

    void add(const std::vector<TimedByte> &bytes);
    Send sendDue(int fd, ModsimClock::time_point now);
    std::optional<ModsimClock::time_point> nextDue() const;
    bool empty() const { return m_bytes.empty(); }
    void clear() { m_bytes.clear(); }

private:
    std::deque<TimedByte> m_bytes;
};
