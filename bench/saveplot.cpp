// SPDX-License-Identifier: GPL-3.0-or-later
// A day of points at one a second, saved as CSV, PNG and PDF: how long the
// window is held while the file is written, and how large the table is.
// Prints "name: value" lines.
#include "app/monitor.h"
#include "benchutil.h"
#include "controls.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "scripteddialogs.h"
#include "ui/frmmain.h"
#include "ui/graph.h"
#include "ui/plotsaver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    FakeClock clock;
    clock.current = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0));
    Monitor monitor(MonitorSeams{&comm, &dialogs, &clock, {}});
    monitor.start();
    control<QTimer>(monitor, "tmrRd")->stop();
    Graph *g = control<Graph>(monitor.window(), "CWGraph1");
    const int day = static_cast<int>(Graph::HistorySeconds);
    for (int i = 0; i < day; ++i) {
        const QDateTime t = clock.current.addSecs(i);
        g->addPoint(Graph::Trace::Volts, t, 2.6 + 0.05 * std::sin(i / 600.0));
        g->addPoint(Graph::Trace::Temp, t, 20 + 3 * std::sin(i / 3000.0));
        g->addPoint(Graph::Trace::Ph, t, 7 + 0.5 * std::sin(i / 900.0));
    }
    g->replot();

    QTemporaryDir dir;
    for (const char *suffix : {"csv", "png", "pdf"}) {
        const QString name = dir.filePath(QStringLiteral("trend.") + QLatin1String(suffix));
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            if (writePlot(*g, name)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(name));
                return 1;
            }
            runs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        std::printf("saveplot_day_%s_ms_median: %.1f\n", suffix, percentile(runs, 0.5));
        std::printf("saveplot_day_%s_kb: %.0f\n", suffix,
                    static_cast<double>(QFileInfo(name).size()) / 1024.0);
    }
    return 0;
}
