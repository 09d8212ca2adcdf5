// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/calibrationdisplay.h"

#include <QStringList>

// Records what the calibration window asks of the main window. The log
// interleaves with the messages shown when a test appends those to it too.
class RecordingCalibrationDisplay : public CalibrationDisplay
{
public:
    void setPhSwitchEnabled(bool enabled) override
    {
        phSwitchEnabled = enabled;
        log << (enabled ? QStringLiteral("cwbPh enabled") : QStringLiteral("cwbPh disabled"));
    }
    // Plotting paused by the calibration session's switch-off.
    void plottingPaused()
    {
        plotOn = false;
        log << QStringLiteral("cwPlot off");
    }

    bool phSwitchEnabled = true;
    bool plotOn = true;
    QStringList log;
};
