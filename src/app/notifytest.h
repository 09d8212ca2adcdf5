// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notify/notifyconfig.h"

#include <optional>

// "qev --notify-test": a test message to every recipient on each of its
// channels (those of the run's file, else the stored ones), each outcome on
// standard output, and the exit status: 0 all delivered, 1 not, 2 no usable
// settings. Needs no display.
int runNotifyTest(int &argc, char **argv, const std::optional<NotifyConfig> &forRun);
