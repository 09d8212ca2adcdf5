// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

// A file that only ever grows by whole records, each on the disk before the
// caller goes on. A record that cannot be written whole, or whose sync fails,
// is cut off again on the descriptor itself, so the file ends where it ended
// before: a reader never finds half a record that the writer reported lost.
// Every failure comes with the system's reason and whether the disk was full.
// Not thread-safe: one thread writes at a time.
class DurableAppend
{
public:
    enum class Mode
    {
        Append,   // keeps what the file holds
        Truncate, // starts the file empty
    };
    // What the last failed call ran into.
    enum class Fault
    {
        None,
        DiskFull, // no room left on the disk, or over the quota
        Other,
    };

    // Puts what was written on the disk; false with the reason when it could
    // not. The seam lets tests count syncs, fail one or make them slow.
    using Sync = std::function<bool(int handle, QString *reason)>;
    static bool syncToDisk(int handle, QString *reason);
    // Hands bytes to the system: how many it took, or -1 with errno set.
    // The seam lets tests cut a write short where no small disk can be had.
    using Write = std::function<qint64(int handle, const char *data, qint64 size)>;
    static qint64 writeToFile(int handle, const char *data, qint64 size);

    DurableAppend() = default;
    ~DurableAppend() = default; // closes
    DurableAppend(const DurableAppend &) = delete;
    DurableAppend &operator=(const DurableAppend &) = delete;

    void setSync(Sync sync) { m_sync = std::move(sync); }
    void setWrite(Write write) { m_write = std::move(write); }

    // Opens for appending, creating the file when missing; false with the
    // reason when it cannot.
    bool open(const QString &fileName, Mode mode, QString *reason);
    bool isOpen() const { return m_file.isOpen(); }
    void close() { m_file.close(); }
    QString fileName() const { return m_file.fileName(); }
    // The system's descriptor while open (for fstat and the like), else -1.
    int handle() const { return m_file.handle(); }

    // Writes the bytes at the end of the file and syncs them. False with the
    // reason when any of that failed; the file is then cut back to where it
    // ended before.
    bool append(const QByteArray &bytes, QString *reason);
    // As append(), without the sync: for filling a file in bulk, sync() after.
    bool appendUnsynced(const QByteArray &bytes, QString *reason);
    bool sync(QString *reason);
    // Cuts the file to its first size bytes and syncs it (a torn or an
    // emptied tail).
    bool truncate(qint64 size, QString *reason);
    Fault fault() const { return m_fault; }

    // Replaces a small file whole, or leaves it as it was: the bytes go to a
    // new file beside it, synced, which is then renamed over it and the
    // folder synced. Never a file half written, nor an empty one.
    static bool replaceFile(const QString &fileName, const QByteArray &bytes, QString *reason,
                            Fault *fault = nullptr);
    // Makes the names in a folder (a file created, renamed or removed)
    // survive a power cut. Does nothing where the system has no such sync.
    static bool syncFolder(const QString &folder, QString *reason);

private:
    bool fail(int error, QString *reason);

    QFile m_file;
    Sync m_sync = &DurableAppend::syncToDisk;
    Write m_write = &DurableAppend::writeToFile;
    Fault m_fault = Fault::None;
};
