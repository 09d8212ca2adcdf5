// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakeclock.h"
#include "logging/logger.h"
#include "loggingrecorder.h"
#include "measure/measurementrecord.h"
#include "scripteddialogs.h"

// A logger with everything it works on recorded or scripted.
struct LoggerRig
{
    MeasurementRecord rec;
    LoggingRecorder display;
    ScriptedDialogs dialogs;
    FakeClock clock;
    Logger logger{rec, display, dialogs, clock};
};
