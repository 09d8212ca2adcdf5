// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "core/notices.h"
#include "logformat.h"
#include "loggingdisplay.h"
#include "measure/monitormodel.h"
#include "measure/textforms.h"

#include <QTime>
#include <QTimer>
#include <algorithm>
#include <utility>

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
      m_notices(notices), m_clock(clock), m_timer(new QTimer(this)), m_retryTimer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("tmrLogger"));
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &Logger::tick);
    connect(&m_writer, &LogWriter::writeFailed, this, &Logger::writeFailed);
    connect(&m_writer, &LogWriter::rowWritten, this, &Logger::rowWritten);
    connect(&m_writer, &LogWriter::resumed, this, &Logger::writerResumed);
    connect(m_retryTimer, &QTimer::timeout, this, &Logger::lookForRoom);
    // An operator answers for the log from here on.
    connect(&model, &MonitorModel::modeChanged, this, [this](WatchMode mode) {
        if (mode == WatchMode::Attended)
            stopRetrying();
    });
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
    // A start of the operator's own replaces a log waiting to resume.
    stopRetrying();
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
    stopRetrying();
    if (const std::optional<QString> failed = halt())
        return AppTexts::logWriteFailed(m_fileName, *failed);
    return std::nullopt;
}

std::optional<QString> Logger::halt()
{
    m_timer->stop();
    const std::optional<QString> failed = m_writer.close();
    setLogging(false);
    return failed;
}

void Logger::close()
{
    // The window may be gone by now: nothing is shown.
    m_retry = Retry::None;
    m_retryTimer->stop();
    m_timer->stop();
    // The program is ending: no box can be answered any more, so a last row
    // that failed is only said on the way out.
    if (const std::optional<QString> failed = m_writer.close())
        qWarning("%s", qPrintable(AppTexts::logWriteFailed(m_fileName, *failed)));
}

void Logger::tick()
{
    // The row is taken now, as the read-outs stand; the writer's thread puts
    // it on the disk. While a resume's header is on its way the rows wait for
    // it, and a row not taken is never made up later.
    if (!m_writer.isOpen() || m_retry != Retry::None)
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
    if (m_retry == Retry::Trying) {
        // The room went again before the header was in: this outage has
        // been told, so the waiting goes on without a word.
        (void)m_writer.close();
        m_roomAtLastTry = m_writer.roomLeft();
        m_retry = Retry::Waiting;
        if (m_writer.failure() == LogWriter::Failure::FileGone)
            stopRetrying();
        return;
    }
    // Stop first, so no further tick tries again while the notice is shown
    // and the red light goes with the message. The writer tells a failure
    // once, and this one has been: the close has nothing more to say.
    (void)halt();
    m_notices.tell(NoticeSource::Logging, AppTexts::logWriteFailed(m_fileName, reason),
                   AppTexts::AppTitle);
    if (m_model.mode() == WatchMode::Unattended &&
        m_writer.failure() != LogWriter::Failure::FileGone)
        waitToResume();
}

QString Logger::retryingNote()
{
    return QStringLiteral("log stopped, retrying");
}

QString Logger::resumedNote(const QTime &at)
{
    // The time as the log's rows give it, to find the gap there.
    return QStringLiteral("log resumed at %1").arg(dateToText(DateValue{QDate(), at}));
}

void Logger::waitToResume()
{
    m_retry = Retry::Waiting;
    m_roomAtLastTry = m_writer.roomLeft();
    m_nextTry = QDeadlineTimer(m_retryEvery);
    // Looking at the room once an interval costs no more than the rows did.
    const auto every = std::chrono::milliseconds(m_timer->interval());
    m_retryTimer->start(every.count() > 0 ? std::min(every, m_retryEvery) : m_retryEvery);
    m_display.showLogNote(retryingNote());
    m_noteShown = true;
}

void Logger::lookForRoom()
{
    if (m_retry != Retry::Waiting)
        return;
    // Room counts only for a disk that had none, and only when more has come
    // since the last try: a quota used up, or room taken again by whatever
    // filled the disk, waits for the minute.
    const qint64 room = m_writer.roomLeft();
    const bool roomSeen = m_writer.failure() == LogWriter::Failure::NoRoom &&
                          room >= RoomToResume && room > m_roomAtLastTry;
    if (roomSeen || m_nextTry.hasExpired())
        tryToResume();
}

void Logger::tryToResume()
{
    m_roomAtLastTry = m_writer.roomLeft();
    m_nextTry = QDeadlineTimer(m_retryEvery);
    // A fresh header: it dates the rows that follow, however long the gap.
    QString reason;
    if (m_writer.resume(LogFormat::header(m_rec, m_clock.now().date(), m_fileName), &reason)) {
        m_retry = Retry::Trying;
        return;
    }
    // Deleted or replaced meanwhile: the log stays stopped, as it would have
    // had that been the first failure.
    if (m_writer.failure() == LogWriter::Failure::FileGone)
        stopRetrying();
}

void Logger::writerResumed()
{
    if (m_retry != Retry::Trying)
        return;
    m_retry = Retry::None;
    m_retryTimer->stop();
    // The timer starts afresh, and the rows' schedule with it.
    m_rowDue = {};
    m_timer->start();
    setLogging(true);
    m_display.showLogNote(resumedNote(m_clock.now().time()));
    m_noteShown = true;
    emit resumed();
}

void Logger::stopRetrying()
{
    const bool trying = m_retry == Retry::Trying;
    m_retry = Retry::None;
    m_retryTimer->stop();
    // A header on its way may fail: that is no failure of this run's any more.
    if (trying)
        (void)m_writer.close();
    if (std::exchange(m_noteShown, false))
        m_display.showLogNote(QString());
}
