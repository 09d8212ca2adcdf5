// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger.h"

#include "apptexts.h"
#include "link/operatordialogs.h"
#include "logformat.h"
#include "loggingdisplay.h"
#include "measure/clock.h"
#include "measure/textforms.h"

#include <QTimer>

QStringList Logger::intervalTexts()
{
    QStringList texts;
    for (const int ms : IntervalsMs)
        texts << numberToText(ms / 1000.0);
    return texts;
}

Logger::Logger(MeasurementRecord &record, LoggingDisplay &display, OperatorDialogs &dialogs,
               Clock &clock, QObject *parent)
    : QObject(parent), m_rec(record), m_display(display), m_dialogs(dialogs), m_clock(clock),
      m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("tmrLogger"));
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &Logger::tick);
}

Logger::~Logger()
{
    close();
}

bool Logger::start(FileChoice choice, std::optional<int> intervalPosition)
{
    // With no interval ever set the timer would never tick: "Logging" shown
    // and nothing written. Say so and start nothing.
    if (!intervalPosition && m_timer->interval() == 0) {
        m_dialogs.message(AppTexts::NoLogInterval, AppTexts::AppTitle);
        return false;
    }
    if (choice == FileChoice::Undecided)
        return false;
    if (choice != FileChoice::NoSave) {
        const auto mode =
            choice == FileChoice::Append ? LogWriter::Mode::Append : LogWriter::Mode::Overwrite;
        QString reason;
        if (!m_writer.open(LogFileName, mode, &reason)) {
            m_dialogs.message(AppTexts::logOpenFailed(LogFileName, reason), AppTexts::AppTitle);
            return false;
        }
        if (!m_writer.write(LogFormat::header(m_rec, m_clock.now().date(), LogFileName), &reason)) {
            writeFailed(reason);
            return false;
        }
    }
    if (intervalPosition && *intervalPosition >= 0 &&
        *intervalPosition < static_cast<int>(IntervalsMs.size()))
        m_timer->setInterval(IntervalsMs[static_cast<size_t>(*intervalPosition)]);
    else
        m_dialogs.message(AppTexts::NoLogInterval, AppTexts::AppTitle);

    m_timer->start();
    m_logging = true;
    m_display.appendToFirstPanel(QStringLiteral("  ") + LogFileName);
    m_display.showLogging(true);
    return true;
}

void Logger::stop()
{
    m_timer->stop();
    m_writer.close();
    m_logging = false;
    m_display.showLogging(false);
}

void Logger::close()
{
    m_timer->stop();
    m_writer.close();
}

void Logger::tick()
{
    // A box opened inside this tick runs a nested event loop in which the
    // timer fires again; two rows must never be written at once.
    ReentryGuard::Scope scope(m_tickGuard);
    if (!scope.entered() || !m_writer.isOpen())
        return;
    QString reason;
    const QString row = LogFormat::row(m_rec, m_clock.now().time(), m_display.litersText());
    if (!m_writer.write(row, &reason))
        writeFailed(reason);
}

void Logger::writeFailed(const QString &reason)
{
    // Stop first, so no further tick tries again while the box is open and
    // the operator sees the red light with the message.
    stop();
    m_dialogs.message(AppTexts::logWriteFailed(LogFileName, reason), AppTexts::AppTitle);
}
