// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/monitor.h"
#include "controls.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "scripteddialogs.h"
#include "tempsettings.h"
#include "ui/frmmain.h"
#include "ui/statuspanel.h"

#include <QTimer>

// The program over a scripted port, scripted dialogs and a set clock, with
// its start-up run. One per test function, so each starts from start-up.
struct WindowFixture
{
    enum Start
    {
        StartNow,
        StartLater // the test sets something up first, then calls monitor.start()
    };
    explicit WindowFixture(const QString &programFolder, Start when = StartNow)
        : monitor(MonitorSeams{&comm, &dialogs, &clock, programFolder}), rec(monitor.record()),
          win(monitor.window())
    {
        if (when == StartNow)
            monitor.start();
    }

    // A control of the main window, or one of the program's timers.
    template <typename T> T *ctl(const char *name) const
    {
        if (T *w = win.findChild<T *>(QString::fromLatin1(name)))
            return w;
        return control<T>(monitor, name);
    }
    StatusPanel *panel(int number) const
    {
        return ctl<StatusPanel>(QStringLiteral("Panel%1").arg(number).toLatin1().constData());
    }

    TempSettings settings; // the stored calibration, never the operator's own
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    FakeClock clock;
    Monitor monitor;
    MeasurementRecord &rec;
    frmMain &win;
};
