// SPDX-License-Identifier: GPL-3.0-or-later
#include "heldwallclock.h"

#include <atomic>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

std::atomic<bool> held{false};
std::atomic<long long> heldNs{0};

int systemClock(clockid_t id, struct timespec *ts)
{
    return static_cast<int>(::syscall(SYS_clock_gettime, id, ts));
}

bool wallClock(clockid_t id)
{
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

} // namespace

namespace HeldWallClock {

void hold(const QDateTime &at)
{
    heldNs = static_cast<long long>(at.toMSecsSinceEpoch()) * 1000000LL;
    held = true;
}

void advance(std::chrono::milliseconds by)
{
    heldNs += static_cast<long long>(by.count()) * 1000000LL;
}

void release()
{
    held = false;
}

} // namespace HeldWallClock

// The C library's wall-clock reads, as Qt and the C++ library make them.
extern "C" int clock_gettime(clockid_t id, struct timespec *ts) noexcept
{
    if (!held || !wallClock(id))
        return systemClock(id, ts);
    const long long ns = heldNs;
    ts->tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts->tv_nsec = static_cast<long>(ns % 1000000000LL);
    return 0;
}

extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict) noexcept
{
    struct timespec ts
    {
    };
    clock_gettime(CLOCK_REALTIME, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
    return 0;
}

extern "C" time_t time(time_t *out) noexcept
{
    struct timespec ts
    {
    };
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out)
        *out = ts.tv_sec;
    return ts.tv_sec;
}
