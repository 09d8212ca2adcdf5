// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/logger.h"

#include <optional>

class MessageReporter;

// The operator's logging commands as the windows give them: the logger does
// the work and answers, and the answers are boxes (OK only, the program's
// title), shown before the logger goes on.
class LoggingCommands
{
public:
    LoggingCommands(Logger &logger, MessageReporter &boxes) : m_logger(logger), m_boxes(boxes) {}

    // "OK" of the set-up window, on the file chosen last; intervalPosition is
    // the chosen list position or nullopt. True when logging started (the
    // window then hides); false when the window stays open.
    bool start(Logger::FileChoice choice, std::optional<int> intervalPosition);
    // "Stop Logging": returns once the rows in flight are on the disk.
    void stop();

private:
    Logger &m_logger;
    MessageReporter &m_boxes;
};
