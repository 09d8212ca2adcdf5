// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended benchmark's report: the "name: value" lines.
#pragma once

#include "unattended.h"

#include <QString>
#include <chrono>

namespace Unattended {

class Run;

// What the station showed beside the run's own count.
struct Seen
{
    unsigned seed = 0;
    bool adapter = false;
    std::chrono::milliseconds planned{};
    int lossesTold = 0;
    int lineReconnects = 0;
    int boxes = 0;
    int notices = 0;
    double rssEnd = 0;
    const LatenessHistogram *late = nullptr;
    const LatenessHistogram *lateUnplugged = nullptr;
    double busyMaxMs = 0;
    long long worstBeatNs = 0;
    int logTicks = 0;
    int logRows = 0;
    QString boxesRecorded; // the scripted dialogs' record, empty when none came
};

void report(const Run &run, const Figures &figures, const Seen &seen);

} // namespace Unattended
