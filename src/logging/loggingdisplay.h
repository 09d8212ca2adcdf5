// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What logging shows in the main window; the window
// implements it, tests record it.
class LoggingDisplay
{
public:
    virtual ~LoggingDisplay() = default;

    // Adds text after the first status-bar panel's current text.
    virtual void appendToFirstPanel(const QString &text) = 0;
    // Logging: panel 4 "Logging" with the green light, Setup disabled, Stop
    // Logging enabled. Not logging: "Not Logging", red light, the reverse.
    virtual void showLogging(bool logging) = 0;
    // A short note on a log that stopped and resumed by itself (unattended
    // mode); empty once there is none. Kept until replaced.
    virtual void showLogNote(const QString &note) { Q_UNUSED(note); }
};
