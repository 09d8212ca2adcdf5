// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/durableappend.h"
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
    // small part of it. On a disk with little room a segment is smaller
    // still: an eighth of that room, so that what the broker has is given
    // back segment by segment.
    qint64 segmentBytes = 1024 * 1024;
};

// Messages waiting for the broker, on disk, in order. Records are appended to
// numbered segment files and synced before append() returns, so a crash or a
// power cut loses at most the record being written; that torn record is found
// by its length and checksum when the queue is opened again, cut off and
// counted, never handed out half. A record damaged on the disk is skipped and
// counted; the records after it are kept. A cursor file says where the first
// record the broker has not acknowledged starts; everything before it is gone
// once its segment is. The queue keeps within a byte and an age bound, and
// within the room on its disk, by dropping the oldest records first, and
// counts what it dropped. One program at a time has the folder.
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

    // Creates the folder if needed, takes its lock and reads what an earlier
    // run left. False with the reason when the folder cannot be used: it
    // cannot be written to, or another program has it (inUseElsewhere()).
    bool open(QString *error = nullptr);
    bool isOpen() const { return m_open; }
    bool inUseElsewhere() const { return m_inUse; }

    // Appends one record and syncs it unless syncing is off (filling a
    // queue in bulk; sync() then). On a full disk the segments the broker
    // has are given back first, then the oldest records' (counted as
    // dropped) unless some of them are handed out and not acknowledged yet
    // (rewind() first when there is no connection for them to come back
    // on). False with the reason when the record could not be kept;
    // the files are left as they were, and lastFault() says whether the
    // disk was full.
    bool append(qint64 timeMs, const QByteArray &payload, QString *error = nullptr);
    DurableAppend::Fault lastFault() const { return m_fault; }
    // Since open(), a full disk has cost records: older ones dropped to make
    // room, or a new one not kept.
    bool diskWasFull() const { return m_diskFull; }
    void setSyncEachAppend(bool on) { m_syncEach = on; }
    // The segment files' sync (see DurableAppend::Sync): tests count,
    // fail or slow it.
    void setSync(DurableAppend::Sync sync) { m_writer.setSync(std::move(sync)); }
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
    // Records dropped since open(): over the bounds or for room, torn and
    // damaged ones.
    qint64 dropped() const { return m_dropped; }
    // Of those, torn and damaged records found by open().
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
        qint64 bytes = 0;   // up to the end of the last whole record
        qint64 records = 0; // whole records, damaged ones not counted
        qint64 lastTimeMs = 0;
        std::map<qint64, qint64> damaged; // stretches skipped: start -> end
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
    // The record at pos turned out damaged: the rest of its segment again.
    void rescanFrom(const Position &pos);
    void dropSegment(quint64 id);
    void closeFiles(quint64 id);
    bool releaseAcknowledged(bool evenTheLast);
    bool makeRoom();
    qint64 segmentTarget() const;
    bool openWriter(quint64 id, QString *error);
    bool startNextSegment(QString *error);
    bool writeEntry(const QByteArray &entry, qint64 timeMs, QString *error);
    void settle();
    void normalise(Position &pos) const;
    std::optional<Record> readAt(Position &pos);

    QString m_folder;
    Limits m_limits;
    Now m_now;
    bool m_open = false;
    bool m_inUse = false;
    bool m_diskFull = false;
    bool m_syncEach = true;
    DurableAppend::Fault m_fault = DurableAppend::Fault::None;
    QueueFiles::FolderLock m_lock;
    std::map<quint64, Segment> m_segments;
    Position m_ack;  // first record not acknowledged
    Position m_read; // next record to hand out
    qint64 m_dropped = 0;
    qint64 m_torn = 0;
    quint64 m_nextSeq = 0;
    std::deque<HandedOut> m_handed;
    DurableAppend m_writer;
    quint64 m_writerSegment = 0; // 0: none open
    qint64 m_writerLimit = 0;    // its size bound, from the room when it began
    QFile m_reader;
    quint64 m_readerSegment = 0;
    quint64 m_nextSegmentId = 1;
    bool m_cursorDirty = false;
};
