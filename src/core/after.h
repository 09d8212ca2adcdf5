// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

// co_await after(35ms): the coroutine goes back to the event loop and goes on
// when a precise single-shot timer fires. The timer's receiver belongs to the
// awaiter, so a coroutine destroyed while it waits takes its timer with it and
// is never resumed.
class After
{
public:
    explicit After(std::chrono::milliseconds wait) : m_wait(wait) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_receiver = std::make_unique<QObject>();
        QTimer::singleShot(m_wait, Qt::PreciseTimer, m_receiver.get(),
                           [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds m_wait;
    std::unique_ptr<QObject> m_receiver;
};

inline After after(std::chrono::milliseconds wait)
{
    return After(wait);
}
