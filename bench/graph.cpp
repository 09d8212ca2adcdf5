// SPDX-License-Identifier: GPL-3.0-or-later
// Times plot ticks (three points added and the graph redrawn offscreen at the
// window's size) on an empty graph, with the followed 10 minutes only, and with
// a full day of history.
// Prints "name: value" lines.
#include "benchutil.h"
#include "benchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowFixture program{QString(), WindowFixture::StartLater};
    startAtNoon(program);
    Monitor &monitor = program.monitor;
    FakeClock &clock = program.clock;
    MeasurementRecord &rec = monitor.record();
    Graph *g = graphOf(program);
    g->redrawNow();

    // One tick as the program runs it: three points added, the graph redrawn.
    const auto timeTicks = [&](int count, const auto &beforeEach) {
        std::vector<double> ms;
        for (int i = 0; i < count; ++i) {
            beforeEach();
            rec.PhValue = 7 + 0.01 * i;
            QElapsedTimer t;
            t.start();
            monitor.PlotTick();
            g->redrawNow();
            ms.push_back(nsToMs(t.nsecsElapsed()));
            clock.current = clock.current.addSecs(1);
        }
        return ms;
    };
    // Each tick starts from an empty graph, as the first one of a run does.
    const std::vector<double> empty = timeTicks(200, [&] { g->clearPoints(); });
    const auto nothing = [] {};
    // The followed view full, with no history beyond it: what drawing the
    // points in view costs, apart from what the day behind them costs.
    g->clearPoints();
    fillGraph(program, static_cast<int>(Graph::FollowSeconds));
    const std::vector<double> view = timeTicks(200, nothing);

    const double rssBefore = rssMb();
    fillDay(program);
    g->redrawNow();
    const double rssAfter = rssMb();
    const std::vector<double> ticks = timeTicks(200, nothing);

    // The whole day in view, as after the operator zooms all the way out.
    const TrendSeries ph = g->points(Graph::Trace::Ph);
    g->setTimeRange(ph.front().time, ph.back().time);
    std::vector<double> full;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        g->redrawNow();
        full.push_back(nsToMs(t.nsecsElapsed()));
    }

    std::printf("graph_points_per_plot: %d\n", g->pointCount(Graph::Trace::Ph));
    std::printf("graph_tick_ms_median: %.3f\n", percentile(ticks, 0.5));
    std::printf("graph_tick_ms_p95: %.3f\n", percentile(ticks, 0.95));
    std::printf("graph_tick_ms_empty_median: %.3f\n", percentile(empty, 0.5));
    std::printf("graph_tick_ms_view_median: %.3f\n", percentile(view, 0.5));
    std::printf("graph_tick_ratio_day_vs_empty: %.2f\n",
                percentile(ticks, 0.5) / percentile(empty, 0.5));
    std::printf("graph_history_rss_mb: %.1f\n", rssAfter - rssBefore);
    std::printf("graph_fullday_replot_ms_median: %.3f\n", percentile(full, 0.5));
    return 0;
}
