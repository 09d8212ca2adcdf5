// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtGlobal>

// Turns the event loop until the condition holds, sleeping while no event
// comes (a reply wait is a timer event), so that a benchmark's processor time
// is the program's own.
template <typename Condition> void turnEventLoopUntil(Condition done)
{
    if (done())
        return;
    // Generous: a reply wait is 35 ms, but a loaded machine may be slow.
    const QDeadlineTimer deadline(60000);
    QTimer wake; // the deadline is looked at even when nothing else happens
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            qFatal("the work did not end within a minute");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

template <typename Promise> void turnEventLoopUntilDone(task_detail::TaskBase<Promise> &task)
{
    task.start();
    turnEventLoopUntil([&task] { return task.done(); });
}

// Runs a piece of work that may wait for the line, with the event loop
// turning until it ends, and gives its result. A wait that never ends is a
// hang of the program, reported as such instead of blocking the suite.
template <typename T> T sync(Task<T> task)
{
    turnEventLoopUntilDone(task);
    return task.result();
}

inline void sync(Task<void> task)
{
    turnEventLoopUntilDone(task);
}

// One tick of the read timer, and the cycle it starts to its end.
template <typename P> void cycle(P &poller)
{
    poller.PollCycle();
    turnEventLoopUntil([&poller] { return !poller.cycleInProgress(); });
}
