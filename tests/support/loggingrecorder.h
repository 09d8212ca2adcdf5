// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/loggingdisplay.h"

#include <functional>

// Records what logging shows in the main window and answers the total-litres
// read-out's text.
class LoggingRecorder : public LoggingDisplay
{
public:
    QString litersText() const override
    {
        if (onLitersRead)
            onLitersRead();
        return liters;
    }
    void appendToFirstPanel(const QString &text) override { panel1 += text; }
    void showLogging(bool on) override
    {
        logging = on;
        ++shown;
    }

    QString liters = QStringLiteral("000");
    QString panel1;
    bool logging = false;
    int shown = 0; // how often the logging state was shown
    // Runs while the logger reads the read-out, as a window busy with events would.
    std::function<void()> onLitersRead;
};
