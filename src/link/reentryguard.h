// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A modal message box runs a nested event loop, so timers fire inside a
// handler that is still running. Every piece of work that must not overlap
// itself (an exchange on the line, a polling cycle) takes one of these.
class ReentryGuard
{
public:
    class Scope
    {
    public:
        explicit Scope(ReentryGuard &guard) : m_guard(guard.m_busy ? nullptr : &guard)
        {
            if (m_guard)
                m_guard->m_busy = true;
        }
        ~Scope()
        {
            if (m_guard)
                m_guard->m_busy = false;
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        // False when the work was already in progress: the caller must not start.
        bool entered() const { return m_guard != nullptr; }

    private:
        ReentryGuard *m_guard;
    };

    bool busy() const { return m_busy; }

private:
    bool m_busy = false;
};
