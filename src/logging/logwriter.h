// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/durableappend.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringEncoder>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class WorkerThread;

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
    // The disk seams of the file underneath (see DurableAppend).
    using Sync = DurableAppend::Sync;
    static bool syncToDisk(int handle, QString *reason)
    {
        return DurableAppend::syncToDisk(handle, reason);
    }
    using Write = DurableAppend::Write;
    static qint64 writeToFile(int handle, const char *data, qint64 size)
    {
        return DurableAppend::writeToFile(handle, data, size);
    }

    explicit LogWriter(QObject *parent = nullptr);
    // Waits for the rows in flight and closes.
    ~LogWriter() override;
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    void setSync(Sync sync) { m_file.setSync(std::move(sync)); }
    void setWrite(Write write) { m_file.setWrite(std::move(write)); }

    // Opens (creating when missing); false with the reason when it cannot.
    bool open(const QString &fileName, Mode mode, QString *reason);
    // Opens the file last opened again, for appending, when the file at its
    // name is still that one; false with the reason when it is not (nothing
    // is created then) or cannot be opened, failure() saying which. Then
    // hands the header to the writer's thread: resumed() once it is on the
    // disk, writeFailed() when not.
    bool resume(const QString &header, QString *reason);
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

    // What the last failure (told by writeFailed, close or resume) ran into.
    enum class Failure
    {
        None,
        NoRoom,   // the disk was full, or the quota used up
        FileGone, // the file is no longer at its name: rows there go nowhere
        Other,    // the write or the sync failed otherwise
    };
    Failure failure() const;
    // Bytes free to this program on the disk of the file last opened; -1
    // when the system does not say.
    qint64 roomLeft() const;

signals:
    // A row could not be written whole, or did not reach the disk, or the
    // file is no longer the one at its name. Delivered on the writer's
    // owner's thread, once per file opened.
    void writeFailed(const QString &reason);
    // A row handed on is on the disk.
    void rowWritten();
    // The header of resume() is on the disk: rows may follow.
    void resumed();

private:
    // On the writer's thread, one row after the other.
    void writeRow(const QByteArray &row);
    void writeHeader(const QByteArray &header);
    bool writeTo(const QByteArray &bytes);
    void startWriting();
    bool refuse(const QString &why, Failure kind, QString *reason);
    bool stillAtItsName(QString *reason) const;
    void deliverFailure();
    void stopThread();

    DurableAppend m_file;
    QString m_fileName;
    QStringEncoder m_encoder;

    // While a file is open; the rows go there in the order handed on.
    std::unique_ptr<WorkerThread> m_thread;
    mutable std::mutex m_mutex; // the failure, which both threads look at
    std::optional<QString> m_failure;
    Failure m_failureKind = Failure::None;
    bool m_failureTold = false;
    // The file as opened (device and inode), for resume() to find it again.
    std::optional<std::pair<quint64, quint64>> m_identity;
};
