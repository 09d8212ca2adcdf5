// SPDX-License-Identifier: GPL-3.0-or-later
#include "unattendedreport.h"

#include "benchutil.h"
#include "unattendedplay.h"

#include <algorithm>
#include <cstdio>

namespace Unattended {
namespace {
// Prints the figures of a finished run as "name: value" lines on standard output, and sends the
// longer texts, the faults around the worst beat and the record of the boxes, to standard error.
// report() does hardly any reckoning of its own: the losses come from Figures, the times of the
// unplugs from Run and the rest from Seen. An empty list gives 0 for its median and its maximum,
// so the same lines appear whether or not anything was unplugged.
double median(std::vector<double> v)
{
    return v.empty() ? 0.0 : percentile(std::move(v), 0.5);
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}
} // namespace

// For a run that has ended: run_s is reckoned from toNs, which finish() sets. Both histogram
// pointers in Seen must be set, as they are followed without a test.
void report(const Run &run, const Figures &f, const Seen &seen)
{
    const Played &played = run.played();
    const LatenessHistogram &late = *seen.late;
    const LatenessHistogram &lateUnplugged = *seen.lateUnplugged;
    std::printf("seed: %u\n", seen.seed);
    std::printf("adapter: %s\n", seen.adapter ? "yes" : "no");
    std::printf("run_s_planned: %.0f\n", static_cast<double>(seen.planned.count()) / 1000.0);
    std::printf("run_s: %.1f\n", nsToMs(played.toNs - played.fromNs) / 1000.0);
    std::printf("cycles: %d\n", f.cycles);
    std::printf("cycles_started: %d\n", f.cyclesStarted);
    std::printf("cycles_outside_faults: %d\n", f.cyclesClean);
    std::printf("unplugs: %d\n", run.unplugsDone());
    std::printf("faults: %d\n", run.faultsDone());
    // Reconnects are timed up to the first accepted reading, reopenings only up to the moment
    // given to replugSeen(). A replug that was given up adds no time here and shows in
    // reconnects_missed alone.
    std::printf("reconnect_s_median: %.2f\n", median(run.reconnectS()));
    std::printf("reconnect_s_max: %.2f\n", maximum(run.reconnectS()));
    std::printf("reopen_s_median: %.2f\n", median(run.reopenS()));
    std::printf("reopen_s_max: %.2f\n", maximum(run.reopenS()));
    std::printf("reconnects_missed: %d\n", run.reconnectsMissed());
    std::printf("line_losses_told: %d\n", seen.lossesTold);
    std::printf("line_reconnects: %d\n", seen.lineReconnects);
    std::printf("readings_lost_outside_faults: %d\n", f.lost);
    for (std::size_t m = 0; m < ByAddress.size(); ++m)
        std::printf("readings_lost_outside_faults_module_%c: %d\n", addressAt(m),
                    f.lostByModule[m]);
    // Holds only ticks that also lost a reading: one whose modules were all excused is left out,
    // even if no cycle began.
    std::printf("cycles_not_started_outside_faults: %d\n", f.ticksMissed);
    std::printf("fault_recovery_cycles_max: %d\n", f.recoveryCyclesMax);
    std::printf("faults_not_recovered: %d\n", f.faultsNotRecovered);
    std::printf("boxes_shown: %d\n", seen.boxes);
    std::printf("notices_raised: %d\n", seen.notices);
    std::printf("qt_messages: %d\n", run.messages());
    std::printf("rss_mb_after_warmup: %.1f\n", run.rssAfterWarmUp());
    std::printf("rss_mb_end: %.1f\n", seen.rssEnd);
    // Below zero when the program ended smaller than it was after the warm-up.
    std::printf("rss_growth_mb: %.2f\n", seen.rssEnd - run.rssAfterWarmUp());
    std::printf("beats: %lld\n", late.total());
    std::printf("ui_stall_ms_p999: %.2f\n", late.percentile(0.999));
    std::printf("ui_stall_ms_max: %.2f\n", late.max());
    std::printf("ui_stall_ms_p999_unplugged: %.2f\n", lateUnplugged.percentile(0.999));
    std::printf("ui_stall_ms_max_unplugged: %.2f\n", lateUnplugged.max());
    std::printf("ui_busy_ms_max: %.2f\n", seen.busyMaxMs);
    // Negative: in the warm-up.
    std::printf("ui_stall_worst_at_s: %.1f\n", secondsIn(played, seen.worstBeatNs));
    std::fprintf(stderr, "worst beat at %.3f s:%s\n", secondsIn(played, seen.worstBeatNs),
                 qPrintable(around(played, seen.worstBeatNs)));
    std::printf("log_ticks: %d\n", seen.logTicks);
    std::printf("log_rows: %d\n", seen.logRows);
    std::printf("simulator_command_errors: %d\n", run.commandErrors());
    if (!seen.boxesRecorded.isEmpty())
        std::fprintf(stderr, "boxes:\n%s\n", qPrintable(seen.boxesRecorded));
}

} // namespace Unattended
