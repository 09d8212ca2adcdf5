// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended benchmark's count: which readings went missing while
// nothing was wrong, and how long a module took to deliver again.
#include "benchutil.h"
#include "unattended.h"

#include <bit>
#include <cstdio>

namespace Unattended {

// Turns a run's record into figures: each fault window excuses the ticks it overlaps for its
// modules, and what the other ticks failed to deliver is counted as lost. count() walks the
// windows first and the ticks second, because the second pass reads the excuses the first one
// wrote. While toNs is 0 the run has not ended, and the present moment stands in for its end. The
// lateness percentile comes from a histogram of fixed steps, so it is a step's upper edge, capped
// at m_max, and not an exact reading.
double LatenessHistogram::percentile(double p) const
{
    const auto wanted = static_cast<long long>(p * static_cast<double>(m_total));
    long long seen = 0;
    for (std::size_t i = 0; i < Steps; ++i) {
        seen += m_counts[i];
        // Strictly greater: with 10 beats and p at 0.5, wanted is 5 and the step holding the sixth
        // smallest is taken.
        if (seen > wanted)
            return std::min(m_max, static_cast<double>(i + 1) * StepMs);
    }
    return m_max;
}

double secondsIn(const Played &played, long long ns)
{
    return nsToMs(ns - played.fromNs) / 1000.0;
}

QString around(const Played &played, long long ns)
{
    constexpr long long Near = 3'000'000'000LL;
    const long long end = played.toNs ? played.toNs : monotonicNs();
    QString out;
    for (const Window &w : played.windows) {
        const long long to = std::min(w.toNs, end);
        // Overlap with the 3 s on either side: for ns at 10 s, a window opening at 12 s is listed,
        // one opening at 13 s is not.
        if (w.fromNs < ns + Near && to > ns - Near)
            out += QStringLiteral(" [%1 from %2 s to %3 s]")
                       .arg(w.what)
                       .arg(secondsIn(played, w.fromNs), 0, 'f', 3)
                       .arg(secondsIn(played, to), 0, 'f', 3);
    }
    return out;
}

Figures count(const Played &played)
{
    Figures f;
    const std::vector<Tick> &ticks = played.ticks;
    const long long end = played.toNs ? played.toNs : monotonicNs();
    // Which modules each tick could not be expected to deliver.
    std::vector<unsigned> excused(ticks.size(), 0);
    for (const Window &w : played.windows) {
        const long long to = std::min(w.toNs, end);
        std::optional<std::size_t> after;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const Tick &t = ticks[i];
            if (t.atNs <= to && t.endNs >= w.fromNs)
                excused[i] |= w.modules;
            // Relies on the ticks being in order of time: the first match is the first tick wholly
            // after the window.
            if (!after && t.atNs > to)
                after = i;
        }
        if (w.unplug || !after)
            continue;
        excused[*after] |= w.modules;
        // How many ticks the module took to deliver again once well: 1 is
        // the first cycle after.
        const unsigned broken = w.modules == AllModules ? 0 : w.modules;
        int cycles = 0;
        bool recovered = false;
        for (std::size_t i = *after; i < ticks.size() && !recovered; ++i) {
            ++cycles;
            // A fault of one module is over at that module's first delivery; one that touched them
            // all needs every module within a single tick.
            recovered = broken ? (ticks[i].delivered & broken) != 0
                               : (ticks[i].delivered & AllModules) == AllModules;
        }
        if (recovered)
            f.recoveryCyclesMax = std::max(f.recoveryCyclesMax, cycles);
        else
            ++f.faultsNotRecovered;
    }
    int told = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const Tick &t = ticks[i];
        if (t.atNs < played.fromNs || t.atNs > end ||
            (played.unfinished && i >= *played.unfinished))
            continue;
        ++f.cycles;
        f.cyclesStarted += t.started ? 1 : 0;
        f.cyclesClean += excused[i] == 0 ? 1 : 0;
        const unsigned expected = AllModules & ~excused[i];
        const unsigned missing = expected & ~t.delivered;
        if (!missing)
            continue;
        // With bits 0 and 3 missing, lost grows by 2 and the entries 0 and 3 of lostByModule by 1
        // each.
        f.lost += std::popcount(missing);
        f.ticksMissed += t.started ? 0 : 1;
        for (std::size_t m = 0; m < ByAddress.size(); ++m)
            f.lostByModule[m] += (missing >> m) & 1u ? 1 : 0;
        // The first few, placed among the faults around them, for whoever
        // looks for the cause.
        if (told++ < 20)
            std::fprintf(stderr, "lost at %.3f s: modules %s (%s)%s\n", secondsIn(played, t.atNs),
                         qPrintable(addressesOf(missing)), t.started ? "cycle ran" : "no cycle",
                         qPrintable(around(played, t.atNs)));
    }
    return f;
}

} // namespace Unattended
