// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/monitor.h"
#include "controls.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "scripteddialogs.h"
#include "tempsettings.h"
#include "ui/common/statuspanel.h"
#include "ui/main/frmmain.h"

#include <QTest>
#include <QTimer>

// The program with scripted dialogs and settings of its own, over a scripted
// port and a set clock, or over the real port (port 1 names the simulator's
// pty) and the real clock. One per test function, so each starts from start-up.
struct WindowFixture
{
    enum Start
    {
        StartNow,
        StartLater // the test sets something up first, then calls monitor.start()
    };
    enum Port
    {
        ScriptedPort, // comm and clock stand in for the line and the time
        RealPort      // the program's own port and clock; comm and clock go unused
    };
    // ports: the serial ports the program is told the system lists (the
    // system's own when empty), for a pty given a USB adapter's identity.
    explicit WindowFixture(const QString &programFolder, Start when = StartNow,
                           Port port = ScriptedPort, PortLister ports = {})
        : monitor(MonitorSeams{port == ScriptedPort ? &comm : nullptr, &dialogs,
                               port == ScriptedPort ? &clock : nullptr, programFolder,
                               std::move(ports), settings.dir.filePath(QStringLiteral("alarms"))}),
          rec(monitor.record()), win(monitor.window())
    {
        if (when == StartNow)
            monitor.start();
    }
    ~WindowFixture()
    {
        // A box nobody expected (a late reply under load) is the usual why.
        if (QTest::currentTestFailed())
            qWarning("Boxes shown:\n%s", qPrintable(dialogs.recorded()));
    }
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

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
