// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/loggingdisplay.h"

#include <functional>

// Records what logging shows in the main window.
class LoggingRecorder : public LoggingDisplay
{
public:
    void appendToFirstPanel(const QString &text) override { panel1 += text; }
    void showLogging(bool on) override
    {
        logging = on;
        ++shown;
    }
    void showLogNote(const QString &text) override { note = text; }

    QString panel1;
    bool logging = false;
    int shown = 0; // how often the logging state was shown
    QString note;
};
