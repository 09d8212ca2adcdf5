// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the line is doing, as the windows show it.
enum class LineState
{
    Closed,         // not open: never opened, refused, or closed by a line change
    Opening,        // an open is being tried
    Open,           // open at the settings in force
    SwitchingSpeed, // closed between the normal and the calibration settings
    Lost,           // was open, and the device went away under it
};

// The state's key in the line statistics ("closed", "opening", "open",
// "switching", "lost").
QString lineStateName(LineState state);
// The state as the Line window says it ("switching speed", "lost: the
// device went away").
QString lineStateText(LineState state);
