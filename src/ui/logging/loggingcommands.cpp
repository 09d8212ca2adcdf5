// SPDX-License-Identifier: GPL-3.0-or-later
#include "loggingcommands.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"

bool LoggingCommands::start(Logger::FileChoice choice, std::optional<int> intervalPosition)
{
    const Logger::StartAnswer answer = m_logger.prepareStart(choice, intervalPosition);
    // Each box is answered before logging starts: no row is written and the
    // light stays as it was while the operator reads it.
    for (const QString &text : answer.told)
        m_boxes.message(text, AppTexts::AppTitle);
    if (!answer.ready)
        return false;
    m_logger.startPrepared();
    return true;
}

void LoggingCommands::stop()
{
    if (const std::optional<QString> failed = m_logger.stopLogging())
        m_boxes.message(*failed, AppTexts::AppTitle);
}
