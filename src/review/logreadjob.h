// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workerthread.h"
#include "logcolumns.h"
#include "logparser.h"

#include "core/fileonly.h"
#include <QLocale>
#include <QObject>

#include <QString>
#include <atomic>
#include <memory>

class QFile;

struct LogReadResult
{
    enum class Outcome
    {
        Read,
        NoRows, // nothing in it is a row of a log of ours
        CannotOpen,
        Cancelled
    };
    Outcome outcome = Outcome::Cancelled;
    QString reason; // why the file could not be opened
    LogReadSummary summary;
    std::shared_ptr<const LogColumns> columns; // with Read: finished, ready to draw
};

// How far a reading has come, for another thread to look at.
struct LogReadProgress
{
    std::atomic<bool> cancel{false}; // looked at between pieces
    std::atomic<qint64> bytes{0};
    std::atomic<qint64> rows{0};
};

// Reads a whole log file where it is called. A file whose first megabyte
// holds no header and no row is taken for something else and not read
// further.
LogReadResult readLogFile(const QString &fileName, LogReadProgress &progress,
                          const QLocale &locale = QLocale());

// readLogFile on a thread of its own, so a month of rows never holds the
// window. Progress is polled; the end is a signal in the owner's thread.
// Destroying the job cancels the reading and waits for its thread.
class LogReadJob : public QObject
{
    Q_OBJECT
public:
    explicit LogReadJob(const QString &fileName, QObject *parent = nullptr);
    ~LogReadJob() override;

    void start();
    void cancel();
    bool isRunning() const;
    qint64 bytesRead() const;
    qint64 rowsRead() const;
    // 0 when the size is not known in advance (a pipe).
    qint64 fileSize() const { return m_fileSize; }
    // After finished(): the result, once.
    LogReadResult takeResult();

signals:
    void finished();

private:
    struct Shared
    {
        LogReadProgress progress;
        LogReadResult result;
    };
    QString m_fileName;
    qint64 m_fileSize = 0;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    WorkerThread m_thread{QStringLiteral("qev-logread")};
};
