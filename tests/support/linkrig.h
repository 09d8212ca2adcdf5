// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxnotices.h"
#include "link/seriallink.h"
#include "scripteddialogs.h"

#include <optional>

// Runs a line change under a lease of its own, as the program's parts do.
template <typename Change> Task<void> underLease(SerialLink &link, Change change)
{
    const LineLease lease = co_await link.acquire();
    change(lease);
}

// Takes a lease and keeps it where the test says, for as long as it likes.
inline Task<void> takeLease(SerialLink &link, std::optional<LineLease> &into)
{
    into = co_await link.acquire();
}

// The link over a port of the test's choice (the scripted FakeSerialComm or
// the real QtSerialComm), with its boxes answered from a script.
template <typename Comm> struct LinkRig
{
    Comm comm;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    SerialLink link{comm, notices};
};
