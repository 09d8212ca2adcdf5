// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls.h"
#include "ui/main/graph.h"
#include "windowfixture.h"

#include <QTimer>
#include <cmath>

// The window fixture as a benchmark wants it: started at noon with its read
// timer stopped, so only what the benchmark does takes time.
inline void startAtNoon(WindowFixture &f)
{
    f.clock.current = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0));
    f.monitor.start();
    f.monitor.timer(MonitorTimer::Read).stop();
}

inline Graph *graphOf(const WindowFixture &f)
{
    return f.ctl<Graph>("CWGraph1");
}

// Points at one a second on all three traces, from the clock on; the clock is
// left at the end of them.
inline void fillGraph(WindowFixture &f, int seconds)
{
    Graph *graph = graphOf(f);
    for (int i = 0; i < seconds; ++i) {
        const QDateTime t = f.clock.current.addSecs(i);
        graph->addPoint(Graph::Trace::Volts, t, 2.6 + 0.05 * std::sin(i / 600.0));
        graph->addPoint(Graph::Trace::Temp, t, 20 + 3 * std::sin(i / 3000.0));
        graph->addPoint(Graph::Trace::Ph, t, 7 + 0.5 * std::sin(i / 900.0));
    }
    f.clock.current = f.clock.current.addSecs(seconds);
}
inline void fillDay(WindowFixture &f)
{
    fillGraph(f, static_cast<int>(Graph::HistorySeconds));
}
