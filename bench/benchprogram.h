// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/monitor.h"
#include "controls.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "scripteddialogs.h"
#include "ui/frmmain.h"
#include "ui/graph.h"

#include <QTimer>
#include <cmath>

// The program over a scripted port and dialogs, started at noon with its read
// timer stopped, so only what a benchmark does takes time.
struct BenchProgram
{
    BenchProgram()
    {
        clock.current = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0));
        monitor.start();
        (&monitor.timer(MonitorTimer::Read))->stop();
    }

    // Points at one a second on all three traces, from the clock on; the
    // clock is left at the end of them.
    void fill(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            const QDateTime t = clock.current.addSecs(i);
            graph->addPoint(Graph::Trace::Volts, t, 2.6 + 0.05 * std::sin(i / 600.0));
            graph->addPoint(Graph::Trace::Temp, t, 20 + 3 * std::sin(i / 3000.0));
            graph->addPoint(Graph::Trace::Ph, t, 7 + 0.5 * std::sin(i / 900.0));
        }
        clock.current = clock.current.addSecs(seconds);
    }
    void fillDay() { fill(static_cast<int>(Graph::HistorySeconds)); }

    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    FakeClock clock;
    Monitor monitor{MonitorSeams{&comm, &dialogs, &clock, {}}};
    Graph *graph = control<Graph>(monitor.window(), "CWGraph1");
};
