// SPDX-License-Identifier: GPL-3.0-or-later
#include "outbox.h"

#include <cerrno>
#include <unistd.h>

void Outbox::add(const std::vector<TimedByte> &bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

Outbox::Send Outbox::sendDue(int fd, ModsimClock::time_point now)
{
    while (!m_bytes.empty() && m_bytes.front().due <= now) {
        const ssize_t n = ::write(fd, &m_bytes.front().byte, 1);
        if (n == 1) {
            m_bytes.pop_front();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Send::Blocked;
        return Send::Failed;
    }
    return Send::Done;
}

std::optional<ModsimClock::time_point> Outbox::nextDue() const
{
    if (m_bytes.empty())
        return std::nullopt;
    return m_bytes.front().due;
}
