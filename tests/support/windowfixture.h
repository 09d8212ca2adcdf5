// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "link/seriallink.h"
#include "measure/measurementrecord.h"
#include "scripteddialogs.h"
#include "ui/frmmain.h"

// The main window over a scripted port, scripted dialogs and a set clock,
// shown and loaded. One per test function, so each starts from start-up.
struct WindowFixture
{
    explicit WindowFixture(const QString &programFolder)
        : link(comm, dialogs), win(rec, link, clock, programFolder)
    {
        win.show();
        win.load();
    }

    MeasurementRecord rec;
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link;
    FakeClock clock;
    frmMain win;
};
