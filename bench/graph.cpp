// SPDX-License-Identifier: GPL-3.0-or-later
// Fills the trend graph with a day of points, then times plot ticks (three
// points added and the graph redrawn offscreen at the window's size).
// Prints "name: value" lines.
#include "benchprogram.h"
#include "benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

static double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : 0;
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchProgram program;
    Monitor &monitor = program.monitor;
    FakeClock &clock = program.clock;
    MeasurementRecord &rec = monitor.record();
    Graph *g = program.graph;
    g->replot();

    const double rssBefore = rssMb();
    program.fillDay();
    g->replot();
    const double rssAfter = rssMb();

    std::vector<double> ticks;
    for (int i = 0; i < 200; ++i) {
        rec.PhValue = 7 + 0.01 * i;
        QElapsedTimer t;
        t.start();
        monitor.PlotTick();
        g->replot(QCustomPlot::rpImmediateRefresh);
        ticks.push_back(t.nsecsElapsed() / 1e6);
        clock.current = clock.current.addSecs(1);
    }

    // The whole day in view, as after the operator zooms all the way out.
    const auto ph = g->trace(Graph::Trace::Ph)->data();
    g->setTimeRange(ph->constBegin()->key, (ph->constEnd() - 1)->key);
    std::vector<double> full;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        g->replot(QCustomPlot::rpImmediateRefresh);
        full.push_back(t.nsecsElapsed() / 1e6);
    }

    std::printf("graph_points_per_plot: %d\n", g->trace(Graph::Trace::Ph)->dataCount());
    std::printf("graph_tick_ms_median: %.3f\n", percentile(ticks, 0.5));
    std::printf("graph_tick_ms_p95: %.3f\n", percentile(ticks, 0.95));
    std::printf("graph_history_rss_mb: %.1f\n", rssAfter - rssBefore);
    std::printf("graph_fullday_replot_ms_median: %.3f\n", percentile(full, 0.5));
    return 0;
}
