// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringEncoder>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The open log file. Rows are written, flushed and synced on a thread of the
// writer's own, in the order given, so a slow disk never holds the window;
// each row is on the disk before the next one is written, so a crash, a kill
// or a power cut loses at most the row being written. A row goes to the file
// whole or not at all.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Append,
        Overwrite
    };
    // Puts what was written on the disk; false with the reason when it could
    // not. The seam lets tests count syncs, fail one or make them slow.
    using Sync = std::function<bool(int handle, QString *reason)>;
    static bool syncToDisk(int handle, QString *reason);
    // Hands bytes to the system: how many it took, or -1 with errno set.
    // The seam lets tests cut a write short where no small disk can be had.
    using Write = std::function<qint64(int handle, const char *data, qint64 size)>;
    static qint64 writeToFile(int handle, const char *data, qint64 size);

    explicit LogWriter(QObject *parent = nullptr);
    // Waits for the rows in flight and closes.
    ~LogWriter() override;
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    void setSync(Sync sync) { m_sync = std::move(sync); }
    void setWrite(Write write) { m_write = std::move(write); }

    // Opens (creating when missing); false with the reason when it cannot.
    bool open(const QString &fileName, Mode mode, QString *reason);
    bool isOpen() const { return m_file.isOpen(); }
    // Writes the text whole in the system's 8-bit encoding, flushes and
    // syncs it before returning; false with the reason when any of that fails.
    bool write(const QString &text, QString *reason);
    // Hands a row to the writer's thread and returns at once. After a
    // failure nothing more is written; the failure is told once (writeFailed).
    void writeLater(const QString &text);
    // Returns once every row handed on has been written, or has failed.
    void waitForRows();
    // Waits for the rows in flight, then closes. Returns a failure not yet
    // told through writeFailed, which is then never told there.
    std::optional<QString> close();

signals:
    // A row could not be written whole, or did not reach the disk, or the
    // file is no longer the one at its name. Delivered on the writer's
    // owner's thread, once per file opened.
    void writeFailed(const QString &reason);
    // A row handed on is on the disk.
    void rowWritten();

private:
    void run();
    bool writeWhole(const QByteArray &bytes, QString *reason);
    bool stillAtItsName(QString *reason) const;
    void deliverFailure();
    void stopThread();

    QFile m_file;
    QString m_fileName;
    QStringEncoder m_encoder;
    Sync m_sync = &LogWriter::syncToDisk;
    Write m_write = &LogWriter::writeToFile;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QByteArray> m_queue;
    bool m_busy = false;     // a row is being written
    bool m_stopping = false; // the thread ends once the queue is empty
    std::optional<QString> m_failure;
    bool m_failureTold = false;
};
