// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "queuefiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

// The bounds of a DiskQueue.
struct DiskQueueLimits
{
    qint64 maxBytes = 100 * 1024 * 1024;
    std::chrono::milliseconds maxAge = std::chrono::hours(24 * 7);
    // A segment is dropped whole when over the byte bound, so it is a
    // small part of it.
    qint64 segmentBytes = 1024 * 1024;
};

// Messages waiting for the broker, on disk, in order. Records are appended to
// numbered segment files and synced before append() returns, so a crash or a
// power cut loses at most the record being written; that torn record is found
// by its length and checksum when the queue is opened again, cut off and
// counted, never handed out half. A cursor file says where the first record
// the broker has not acknowledged starts; everything before it is gone once
// its segment is. The queue keeps within a byte and an age bound by dropping
// the oldest records first, and counts what it dropped.
class DiskQueue
{
public:
    using Limits = DiskQueueLimits;
    // Milliseconds since the epoch, UTC.
    using Now = std::function<qint64()>;

    struct Record
    {
        quint64 seq = 0; // hand-out order, for acknowledge()
        qint64 timeMs = 0;
        QByteArray payload;
    };

    explicit DiskQueue(const QString &folder, Limits limits = {}, Now now = {});
    ~DiskQueue();
    DiskQueue(const DiskQueue &) = delete;
    DiskQueue &operator=(const DiskQueue &) = delete;

    // Creates the folder if needed and reads what an earlier run left. False
    // with the reason when the folder cannot be used.
    bool open(QString *error = nullptr);
    bool isOpen() const { return m_open; }

    // Appends one record and syncs it unless syncing is off (filling a
    // queue in bulk; sync() then). False with the reason when the disk
    // refused it; the file is left as it was.
    bool append(qint64 timeMs, const QByteArray &payload, QString *error = nullptr);
    void setSyncEachAppend(bool on) { m_syncEach = on; }
    bool sync();

    // The next record not handed out since open() or rewind(), oldest first.
    // Records older than the age bound are skipped and counted as dropped.
    std::optional<Record> next();
    // The broker has the record. Acknowledgements may come in any order;
    // the cursor moves over every record acknowledged in a row.
    void acknowledge(quint64 seq);
    // Hand out again everything not acknowledged (a new connection).
    void rewind();
    // Writes the cursor to disk (atomically, synced) and deletes segments
    // whose records are all acknowledged.
    bool saveCursor();

    // Records not acknowledged yet, handed out or not.
    qint64 pending() const;
    // Records dropped since open(): over the bounds, and torn ones.
    qint64 dropped() const { return m_dropped; }
    // Of those, torn records found by open().
    qint64 torn() const { return m_torn; }
    // Bytes of every segment file, acknowledged parts included.
    qint64 bytesOnDisk() const;
    // The size of a record's entry in a segment file.
    static qint64 entryBytes(qint64 payloadBytes);

    // Drops whatever the age bound no longer allows (also done by append()).
    void enforceBounds();

private:
    struct Segment
    {
        qint64 bytes = 0;
        qint64 records = 0;
        qint64 lastTimeMs = 0;
    };
    using Position = QueueFiles::Cursor;
    struct HandedOut
    {
        quint64 seq;
        Position end; // where the record after it starts
        bool acked;
    };

    QString segmentPath(quint64 id) const;
    // Counts the segment's records; cuts a torn tail off. The index of the
    // record starting at boundary, or -1 when no record starts there.
    qint64 scanSegment(quint64 id, qint64 boundary);
    void dropSegment(quint64 id);
    bool openWriter(quint64 id, QString *error);
    bool startNextSegment(QString *error);
    void settle();
    void normalise(Position &pos) const;
    std::optional<Record> readAt(Position &pos);

    QString m_folder;
    Limits m_limits;
    Now m_now;
    bool m_open = false;
    bool m_syncEach = true;
    std::map<quint64, Segment> m_segments;
    Position m_ack;  // first record not acknowledged
    Position m_read; // next record to hand out
    qint64 m_dropped = 0;
    qint64 m_torn = 0;
    quint64 m_nextSeq = 0;
    std::deque<HandedOut> m_handed;
    QFile m_writer;
    QFile m_reader;
    quint64 m_readerSegment = 0;
    quint64 m_nextSegmentId = 1;
    bool m_cursorDirty = false;
};
