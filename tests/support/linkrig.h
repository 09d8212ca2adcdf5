// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/seriallink.h"
#include "scripteddialogs.h"

// The link over a port of the test's choice (the scripted FakeSerialComm or
// the real QtSerialComm), with its boxes answered from a script.
template <typename Comm> struct LinkRig
{
    Comm comm;
    ScriptedDialogs dialogs;
    SerialLink link{comm, dialogs};
};
