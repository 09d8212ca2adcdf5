// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pty.h"

#include <thread>

class Modsim;

// Answers the program from a thread of its own that does nothing but wait on
// the pty for a command and write the reply, so replies keep their time when
// the machine is loaded and while standard input is busy. It asks for
// real-time scheduling, or failing that a raised priority, and stays at
// normal priority where the system allows neither.
class ReplyThread
{
public:
    // Starts answering on pty; both must outlive the thread.
    ReplyThread(Modsim &sim, const Pty &pty);
    // Stops and joins.
    ~ReplyThread();
    ReplyThread(const ReplyThread &) = delete;
    ReplyThread &operator=(const ReplyThread &) = delete;

private:
    void run();

    Modsim &m_sim;
    const Pty &m_pty;
    UniqueFd m_wake; // readable once the thread is to stop
    std::thread m_thread;
};
