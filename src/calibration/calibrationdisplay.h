// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the calibration window needs of the main window beyond the read-outs.
// The main window implements it; tests record it.
class CalibrationDisplay
{
public:
    virtual ~CalibrationDisplay() = default;
    // The pH channel switch cwbPh can be operated or not; its value (whether
    // the pH channel is on) stays as it is.
    virtual void setPhSwitchEnabled(bool enabled) = 0;
};
