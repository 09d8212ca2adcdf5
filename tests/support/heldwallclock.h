// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <chrono>

// The process's wall clock held still where the test puts it, and moved on
// only when the test says, while the monotonic clock (timers, QTRY waits)
// runs on as ever. For code that reads the wall clock itself: a delay of a
// minute then costs the test no minute, and a wait that must not yet have
// passed cannot pass on a slow machine. Linked into a test, it stands in for
// the C library's wall-clock reads in the whole process.
namespace HeldWallClock {
void hold(const QDateTime &at);
void advance(std::chrono::milliseconds by);
// Back to the system's clock.
void release();
} // namespace HeldWallClock
