// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "core/notices.h"
#include "logformat.h"
#include "loggingdisplay.h"
#include "measure/monitormodel.h"
#include "measure/textforms.h"

#include <QTimer>

QStringList Logger::intervalTexts()
{
    QStringList texts;
    for (const int ms : IntervalsMs)
        texts << numberToText(ms / 1000.0);
    return texts;
}

Logger::Logger(MonitorModel &model, LoggingDisplay &display, Notices &notices, Clock &clock,
               QObject *parent)
    : QObject(parent), m_model(model), m_rec(model.record()), m_display(display),
      m_notices(notices), m_clock(clock), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("tmrLogger"));
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &Logger::tick);
    connect(&m_writer, &LogWriter::writeFailed, this, &Logger::writeFailed);
    connect(&m_writer, &LogWriter::rowWritten, this, &Logger::rowWritten);
}

Logger::~Logger()
{
    close();
}

Logger::StartAnswer Logger::prepareStart(FileChoice choice, std::optional<int> intervalPosition)
{
    StartAnswer answer;
    // With no interval ever set the timer would never tick: "Logging" shown
    // and nothing written. Say so and start nothing.
    if (!intervalPosition && m_timer->interval() == 0) {
        answer.told << AppTexts::NoLogInterval;
        return answer;
    }
    if (choice == FileChoice::Undecided)
        return answer;
    if (choice != FileChoice::NoSave) {
        const auto mode =
            choice == FileChoice::Append ? LogWriter::Mode::Append : LogWriter::Mode::Overwrite;
        QString reason;
        if (!m_writer.open(m_fileName, mode, &reason)) {
            answer.told << AppTexts::logOpenFailed(m_fileName, reason);
            return answer;
        }
        // The header is written before OK returns, so that a file that takes
        // nothing keeps the set-up window open, with the operator's own box.
        if (!m_writer.write(LogFormat::header(m_rec, m_clock.now().date(), m_fileName), &reason)) {
            if (const std::optional<QString> failed = stopLogging())
                answer.told << *failed;
            answer.told << AppTexts::logWriteFailed(m_fileName, reason);
            return answer;
        }
    }
    if (intervalPosition && *intervalPosition >= 0 &&
        *intervalPosition < static_cast<int>(IntervalsMs.size()))
        m_timer->setInterval(IntervalsMs[static_cast<size_t>(*intervalPosition)]);
    else
        answer.told << AppTexts::NoLogInterval;
    answer.ready = true;
    return answer;
}

void Logger::startPrepared()
{
    m_rowDue = {};
    m_timer->start();
    m_display.appendToFirstPanel(QStringLiteral("  ") + m_fileName);
    setLogging(true);
}

void Logger::setLogging(bool on)
{
    m_model.setLogging(on);
    m_display.showLogging(on);
}

bool Logger::isLogging() const
{
    return m_model.logging();
}

std::optional<QString> Logger::stopLogging()
{
    m_timer->stop();
    const std::optional<QString> failed = m_writer.close();
    setLogging(false);
    if (failed)
        return AppTexts::logWriteFailed(m_fileName, *failed);
    return std::nullopt;
}

void Logger::close()
{
    m_timer->stop();
    // The program is ending: no box can be answered any more, so a last row
    // that failed is only said on the way out.
    if (const std::optional<QString> failed = m_writer.close())
        qWarning("%s", qPrintable(AppTexts::logWriteFailed(m_fileName, *failed)));
}

void Logger::tick()
{
    // The row is taken now, as the read-outs stand; the writer's thread puts
    // it on the disk.
    if (!m_writer.isOpen())
        return;
    // A value the modules have not given lately (unattended mode) is an
    // empty item: the log never carries an old value as a new one.
    std::array<bool, LogColumnCount> fresh;
    for (std::size_t c = 0; c < LogColumnCount; ++c)
        fresh[c] = m_model.fresh(quantitySpec(static_cast<LogColumn>(c)).quantity);
    m_writer.writeLater(LogFormat::row(m_rec, rowTime(), m_model.litersText(), fresh));
}

QTime Logger::rowTime()
{
    // A row carries the time it was due, not the moment its tick got
    // through: the timer keeps its phase, so a tick held up by a busy UI
    // thread is followed at once by the next one on time, and both stamped
    // with the clock could share a second and leave the one before out. A
    // tick held past the next row's time is one late row stamped with the
    // last time due, never a burst. A clock that went back, or a first row,
    // starts the schedule again from now.
    const QDateTime now = m_clock.now();
    const qint64 interval = m_timer->interval();
    if (m_rowDue.isValid() && interval > 0) {
        const qint64 late = m_rowDue.msecsTo(now);
        if (late > -interval / 2) {
            const QDateTime at = m_rowDue.addMSecs(std::max<qint64>(late, 0) / interval * interval);
            m_rowDue = at.addMSecs(interval);
            return at.time();
        }
    }
    m_rowDue = now.addMSecs(interval);
    return now.time();
}

void Logger::writeFailed(const QString &reason)
{
    // Stop first, so no further tick tries again while the notice is shown
    // and the red light goes with the message. The writer tells a failure
    // once, and this one has been: the close has nothing more to say.
    (void)stopLogging();
    m_notices.tell(NoticeSource::Logging, AppTexts::logWriteFailed(m_fileName, reason),
                   AppTexts::AppTitle);
}
