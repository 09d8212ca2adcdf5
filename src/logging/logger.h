// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logwriter.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <array>
#include <chrono>
#include <optional>

struct MeasurementRecord;
class Clock;
class LoggingDisplay;
class MonitorModel;
class Notices;
class QTime;
class QTimer;

// Logging for the whole run: the log file name, the open file, the interval
// and the logger timer. The set-up window only collects the operator's
// choices and hands them on. The answers to the operator's own commands
// (a refusal of the set-up, a last row that failed at Stop Logging) are
// returned for the window layer to show, since the operator has just asked;
// a row that fails later on its own is a notice.
//
// A row that fails stops logging in both modes. Attended, it stays stopped:
// the operator was told and starts it again. Unattended, nobody will, so the
// same file is tried again each minute, and at once when the disk is seen to
// have room again (a look at its free space at every interval, one system
// call): logging resumes after a fresh header, with the rows of the outage
// missing rather than written late. A file no longer at its name is not
// tried again.
class Logger : public QObject
{
    Q_OBJECT
public:
    enum class FileChoice
    {
        NoSave,
        Append,
        Overwrite,
        Undecided, // "Write to File" with neither Append nor Overwrite
    };

    // Interval list positions: the list text and the timer interval (ms).
    static constexpr std::array<int, 8> IntervalsMs = {60000, 30000, 15000, 10000,
                                                       5000,  2000,  1000,  500};
    // The eight list texts, the last in the locale's number form ("0,5").
    static QStringList intervalTexts();

    // The rows take the record and the total-litres text from the model.
    Logger(MonitorModel &model, LoggingDisplay &display, Notices &notices, Clock &clock,
           QObject *parent = nullptr);
    // The end of the program: the file is closed with every row in it.
    ~Logger() override;

    // The file the set-up window's "Select File" chose last, offered again by
    // its dialog; empty at start-up, kept for the run.
    void chooseFile(const QString &fileName) { m_fileName = fileName; }
    QString fileName() const { return m_fileName; }

    // What "OK" of the set-up window comes to before logging starts.
    struct StartAnswer
    {
        // The file is open with its header and the interval settled:
        // startPrepared() starts logging. Otherwise the window stays open.
        bool ready = false;
        // What the operator is told before logging starts (or instead), one
        // box each, in this order: why nothing can start, or that no
        // interval was chosen and the earlier one is kept.
        QStringList told;
    };

    // "OK" of the set-up window, on the file chosen last, up to the start:
    // checks the choices, opens the file and writes its header, settles the
    // interval. intervalPosition is the chosen list position or nullopt.
    // Not ready when nothing chosen can start or the file could not be
    // opened or written.
    StartAnswer prepareStart(FileChoice choice, std::optional<int> intervalPosition);
    // Starts the logger timer on a ready answer, once it has been told.
    void startPrepared();
    // "Stop Logging": returns once the rows in flight are on the disk, with
    // the failure of the last of them for the operator (nullopt when none).
    [[nodiscard]] std::optional<QString> stopLogging();
    // The end of the program without Stop Logging (Exit, SIGTERM), with the
    // rows in flight on the disk.
    void close();
    // One logger timer tick: a row handed to the writer when a file is open.
    void tick();
    // Returns once every row of the ticks so far is on the disk (or failed).
    void waitForRows() { m_writer.waitForRows(); }
    // The writer's sync, for tests and benchmarks (see LogWriter::Sync).
    void setSync(LogWriter::Sync sync) { m_writer.setSync(std::move(sync)); }
    void setWrite(LogWriter::Write write) { m_writer.setWrite(std::move(write)); }

    bool isLogging() const;
    bool isFileOpen() const { return m_writer.isOpen(); }

    // Unattended: how often a stopped log is tried again whatever the disk's
    // room; tests shorten it.
    static constexpr std::chrono::milliseconds RetryEvery = std::chrono::minutes(1);
    void setRetryEvery(std::chrono::milliseconds every) { m_retryEvery = every; }
    // Free bytes on the log's disk, more than at the last try, that count as
    // room seen: the header and a few rows.
    static constexpr qint64 RoomToResume = 4096;
    // Stopped on its own in unattended mode and waiting to be tried again.
    bool isRetrying() const { return m_retry != Retry::None; }
    // What the status bar says meanwhile, and once the log has resumed (at:
    // the time of day of the resume).
    static QString retryingNote();
    static QString resumedNote(const QTime &at);

    // Interval 0 at start-up: never ticks. Set only by a start with an interval.
    QTimer *tmrLogger() const { return m_timer; }

signals:
    // A row of a tick is on the disk.
    void rowWritten();
    // Logging went on by itself after it had stopped.
    void resumed();

private:
    enum class Retry
    {
        None,
        Waiting, // for room or the next minute
        Trying,  // the file reopened, its header on the way
    };

    void writeFailed(const QString &reason);
    void setLogging(bool on);
    QTime rowTime();
    std::optional<QString> halt();
    void waitToResume();
    void lookForRoom();
    void tryToResume();
    void writerResumed();
    void stopRetrying();

    MonitorModel &m_model;
    MeasurementRecord &m_rec;
    LoggingDisplay &m_display;
    Notices &m_notices;
    Clock &m_clock;
    QTimer *m_timer;
    LogWriter m_writer;
    QString m_fileName;
    // When the next row is due on the wall clock; invalid until the first.
    QDateTime m_rowDue;

    Retry m_retry = Retry::None;
    QTimer *m_retryTimer; // at the log's interval while not None
    QDeadlineTimer m_nextTry;
    std::chrono::milliseconds m_retryEvery = RetryEvery;
    qint64 m_roomAtLastTry = 0;
    bool m_noteShown = false;
};
