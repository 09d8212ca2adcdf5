// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended benchmark's parts: the plan (what is done to the station,
// when), the play (doing it over the simulator and seeing the program),
// the count (what was lost outside the faults) and the report.
#pragma once

#include "measure/modules.h"

#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace Unattended {

// After the last fault: clean cycles, so the last recovery is seen.
inline constexpr std::chrono::milliseconds Tail{5000};

// The polled modules in address order: a fault's module is drawn as an
// index into it, and each module is a bit at its index.
constexpr std::array<Module, PolledModuleCount> polledByAddress()
{
    std::array<Module, PolledModuleCount> out{};
    std::size_t n = 0;
    for (char address = '0'; address <= '9'; ++address) {
        for (const ModuleSpec &m : LineModules) {
            if (m.channel && m.address == address)
                out[n++] = m.module;
        }
    }
    return out;
}
inline constexpr std::array<Module, PolledModuleCount> ByAddress = polledByAddress();
inline constexpr unsigned AllModules = (1u << ByAddress.size()) - 1;

inline char addressAt(std::size_t index)
{
    return moduleSpec(ByAddress[index]).address;
}
// VmRSS of this process, in MB; 0 where /proc is not there.
double vmRssMb();

// The module (as a bit over ByAddress) that gave a quantity.
unsigned moduleBit(Quantity q);
QString addressesOf(unsigned modules);

struct Event
{
    bool unplug = false;
    std::size_t module = 0; // index into ByAddress
    const char *fault = nullptr;
    std::chrono::milliseconds length{};
    std::chrono::milliseconds gapAfter{};
};

struct Plan
{
    std::vector<Event> events;
    // From the first fault to the end, as run_s is counted.
    std::chrono::milliseconds planned{};
};

// Unplugs of 1 to 20 s and faults of 1 to 5 s on a module drawn at random,
// in a random order, clean time between them; the same seed, the same plan.
Plan plan(unsigned seed, int unplugs, int faults, std::optional<int> seconds);

// When the modules named could not be expected to deliver: from the command
// that broke them until they were well again (for an unplug: until the first
// reading after the replug); a fault's window also takes the cycle after it.
struct Window
{
    long long fromNs = 0;
    long long toNs = std::numeric_limits<long long>::max();
    unsigned modules = AllModules;
    bool unplug = false;
    QString what;
};

// One tick of the read timer: whether it started a cycle, when that cycle's
// last exchange ended, and which modules it delivered.
struct Tick
{
    long long atNs = 0;
    long long endNs = 0;
    bool started = false;
    unsigned delivered = 0;
};

// What the play saw, for the count.
struct Played
{
    std::vector<Tick> ticks;
    std::vector<Window> windows;
    long long fromNs = 0;
    long long toNs = 0; // 0 while the run goes on
    // The first tick whose cycle was still reading when the run ended.
    std::optional<std::size_t> unfinished;
};

struct Figures
{
    int cycles = 0;
    int cyclesStarted = 0;
    int cyclesClean = 0;
    int lost = 0;
    int ticksMissed = 0; // ticks outside any window that started no cycle
    std::array<int, ByAddress.size()> lostByModule{};
    int recoveryCyclesMax = 0;
    int faultsNotRecovered = 0;
};

Figures count(const Played &played);
// Seconds since the warm-up ended.
double secondsIn(const Played &played, long long ns);
// The faults within 3 s of a moment, for whoever looks for a cause.
QString around(const Played &played, long long ns);

// The beats' lateness, counted in 10 us steps in a table taken whole at the
// start: a run of half an hour has close to a million beats, and keeping each
// would grow the resident size by more than the program's own growth that
// this benchmark looks for.
class LatenessHistogram
{
public:
    static constexpr double StepMs = 0.01;
    static constexpr std::size_t Steps = 100'000; // up to 1 s, the rest in the last

    void add(double ms)
    {
        const auto step = static_cast<std::size_t>(std::max(0.0, ms) / StepMs);
        ++m_counts[std::min(step, Steps - 1)];
        ++m_total;
        m_max = std::max(m_max, ms);
    }
    long long total() const { return m_total; }
    double max() const { return m_max; }
    // The upper edge of the step below which the fraction p of the beats lie.
    double percentile(double p) const;

private:
    std::vector<long long> m_counts = std::vector<long long>(Steps, 0);
    long long m_total = 0;
    double m_max = 0;
};

} // namespace Unattended
