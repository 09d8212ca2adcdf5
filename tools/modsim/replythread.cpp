// SPDX-License-Identifier: GPL-3.0-or-later
#include "replythread.h"

#include "modsim.h"
#include "outbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Low in the real-time range: above every normal process, below the
// kernel's own real-time threads.
constexpr int RealTimePriority = 10;
constexpr int RaisedNice = -10;

void raisePriority()
{
    // Timers wake us when asked rather than up to 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = RealTimePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return;
    // Without the right to real-time scheduling a better nice value for this
    // thread alone may still be allowed; if not, normal priority it is.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), RaisedNice);
}

// Blocks until a descriptor is ready or the deadline passes (none: no limit).
int waitUntil(pollfd *fds, nfds_t count, std::optional<ModsimClock::time_point> deadline)
{
    if (!deadline)
        return ::ppoll(fds, count, nullptr, nullptr);
    const auto left = std::max(std::chrono::nanoseconds(0),
                               std::chrono::nanoseconds(*deadline - ModsimClock::now()));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec ts{static_cast<time_t>(seconds.count()),
                      static_cast<long>((left - seconds).count())};
    return ::ppoll(fds, count, &ts, nullptr);
}

std::optional<ModsimClock::time_point> earliest(std::optional<ModsimClock::time_point> a,
                                                std::optional<ModsimClock::time_point> b)
{
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

} // namespace

ReplyThread::ReplyThread(Modsim &sim, const Pty &pty)
    : m_sim(sim), m_pty(pty), m_wake(eventfd(0, EFD_CLOEXEC))
{
    if (!m_wake.valid())
        throw std::runtime_error("modsim: eventfd");
    m_thread = std::thread([this] { run(); });
}

ReplyThread::~ReplyThread()
{
    const std::uint64_t one = 1;
    while (::write(m_wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_thread.join();
}

void ReplyThread::run()
{
    raisePriority();
    const int master = m_pty.master();
    Outbox outbox;
    bool blocked = false; // the pty is full; wait until it takes bytes again
    for (;;) {
        const auto now = ModsimClock::now();
        if (!blocked) {
            const Outbox::Send sent = outbox.sendDue(master, now);
            blocked = sent == Outbox::Send::Blocked;
            if (sent == Outbox::Send::Failed)
                outbox.clear();
        }
        // Babble is noise: what the pty has no room for is simply not heard.
        if (m_sim.nextBabble()) {
            const std::string noise = m_sim.babble(m_pty.lineBaud(), now);
            if (!noise.empty())
                (void)!::write(master, noise.data(), noise.size());
        }

        pollfd fds[2] = {{m_wake.get(), POLLIN, 0},
                         {master, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0}};
        const auto deadline =
            earliest(blocked ? std::nullopt : outbox.nextDue(), m_sim.nextBabble());
        if (waitUntil(fds, 2, deadline) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The slave is held open, so the master never hangs up while the pty
        // lives; an error there would only turn this loop into a spin.
        if (fds[0].revents != 0 || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return;
        if (fds[1].revents & POLLOUT)
            blocked = false;
        if (fds[1].revents & POLLIN) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                outbox.add(m_sim.hear(std::string_view(buf, static_cast<size_t>(n)),
                                      m_pty.lineBaud(), ModsimClock::now()));
        }
    }
}
