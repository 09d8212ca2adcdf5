// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended benchmark's plan: what is done to the station, in which
// order, drawn from the seed.
#include "unattended.h"

#include <algorithm>
#include <random>

using namespace std::chrono_literals;

namespace Unattended {
namespace {
// Clean time between two faults, at the least: the cycle after a fault is
// still the fault's, the one after that must deliver everything.
constexpr std::chrono::milliseconds GapMin = 2s;
// What a reconnect is reckoned to take when the run's length is planned.
constexpr std::chrono::milliseconds ReconnectGuess = 1500ms;

constexpr std::array<const char *, 6> FaultKinds{"silent",   "question", "short",
                                                 "nonumber", "late",     "stray"};
} // namespace

unsigned moduleBit(Quantity q)
{
    const Module module = moduleOf(q).module;
    for (std::size_t i = 0; i < ByAddress.size(); ++i) {
        if (ByAddress[i] == module)
            return 1u << i;
    }
    return 0;
}

QString addressesOf(unsigned modules)
{
    QString out;
    for (std::size_t i = 0; i < ByAddress.size(); ++i)
        if (modules & (1u << i))
            out += QLatin1Char(addressAt(i));
    return out;
}

Plan plan(unsigned seed, int unplugs, int faults, std::optional<int> seconds)
{
    std::mt19937 rng(seed);
    Plan p;
    std::vector<Event> &events = p.events;
    std::uniform_int_distribution<int> unplugMs(1000, 20000);
    std::uniform_int_distribution<int> faultMs(1000, 5000);
    std::uniform_int_distribution<std::size_t> module(0, ByAddress.size() - 1);
    std::uniform_int_distribution<std::size_t> kind(0, FaultKinds.size() - 1);
    std::chrono::milliseconds busy{};
    for (int i = 0; i < unplugs; ++i) {
        Event e;
        e.unplug = true;
        e.length = std::chrono::milliseconds(unplugMs(rng));
        busy += e.length + ReconnectGuess;
        events.push_back(e);
    }
    for (int i = 0; i < faults; ++i) {
        Event e;
        e.module = module(rng);
        e.fault = FaultKinds[kind(rng)];
        e.length = std::chrono::milliseconds(faultMs(rng));
        busy += e.length;
        events.push_back(e);
    }
    std::shuffle(events.begin(), events.end(), rng);
    // Three seconds of clean time between events on average, or what the
    // run's length asked for leaves; never less than the least gap.
    double meanGapMs = 3000;
    if (seconds && !events.empty())
        meanGapMs = std::max(
            2500.0, static_cast<double>(
                        (std::chrono::milliseconds(*seconds * 1000LL) - Tail - busy).count()) /
                        static_cast<double>(events.size()));
    std::uniform_int_distribution<int> gapMs(
        static_cast<int>(GapMin.count()),
        static_cast<int>(2 * meanGapMs - static_cast<double>(GapMin.count())));
    p.planned = Tail + busy;
    for (Event &e : events) {
        e.gapAfter = std::chrono::milliseconds(gapMs(rng));
        p.planned += e.gapAfter;
    }
    return p;
}

} // namespace Unattended
