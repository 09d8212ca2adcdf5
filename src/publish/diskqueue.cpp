// SPDX-License-Identifier: GPL-3.0-or-later
#include "diskqueue.h"

#include <QDateTime>
#include <QDir>
#include <QStorageInfo>
#include <algorithm>
#include <vector>

using namespace QueueFiles;

namespace {

// On a small disk a segment is this share of the room the queue has there,
// so that acknowledged records' space comes back before the disk is full...
constexpr qint64 RoomShare = 8;
// ...but never less than a page: a smaller file takes a page all the same.
constexpr qint64 MinSegmentBytes = 4096;

} // namespace

DiskQueue::DiskQueue(const QString &folder, Limits limits, Now now)
    : m_folder(folder), m_limits(limits),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

DiskQueue::~DiskQueue()
{
    if (m_open)
        saveCursor();
}

qint64 DiskQueue::entryBytes(qint64 payloadBytes)
{
    return HeaderBytes + payloadBytes;
}

QString DiskQueue::segmentPath(quint64 id) const
{
    return QueueFiles::segmentPath(m_folder, id);
}

qint64 DiskQueue::pending() const
{
    qint64 n = 0;
    for (const auto &[id, seg] : m_segments) {
        if (id > m_ack.segment)
            n += seg.records;
        else if (id == m_ack.segment)
            n += seg.records - m_ack.index;
    }
    return n;
}

qint64 DiskQueue::bytesOnDisk() const
{
    qint64 n = 0;
    for (const auto &entry : m_segments)
        n += entry.second.bytes;
    return n;
}

qint64 DiskQueue::scanSegment(quint64 id, qint64 boundary)
{
    QFile f(segmentPath(id));
    Segment seg;
    if (!f.open(QIODevice::ReadOnly)) {
        m_segments[id] = seg;
        return -1;
    }
    const QByteArray all = f.readAll();
    f.close();
    // Damage before the cursor is in records the broker has already.
    const Scan scan = scanRecords(all, 0, boundary, std::max<qint64>(boundary, 0));
    m_torn += scan.lost;
    m_dropped += scan.lost;
    if (scan.end < all.size()) {
        // A record cut short by a crash: appending after it would hide every
        // later record behind it.
        DurableAppend cut;
        QString why;
        if (cut.open(segmentPath(id), DurableAppend::Mode::Append, &why))
            cut.truncate(scan.end, &why);
    }
    seg.bytes = scan.end;
    seg.records = scan.records;
    seg.lastTimeMs = scan.lastTimeMs;
    seg.damaged = scan.damaged;
    m_segments[id] = seg;
    return scan.boundaryIndex;
}

void DiskQueue::rescanFrom(const Position &pos)
{
    Segment &seg = m_segments[pos.segment];
    QByteArray all;
    QFile f(segmentPath(pos.segment));
    if (f.open(QIODevice::ReadOnly))
        all = f.read(seg.bytes);
    const Scan scan = scanRecords(all, pos.offset, -1, pos.offset);
    const qint64 before = seg.records - pos.index;
    seg.damaged.erase(seg.damaged.lower_bound(pos.offset), seg.damaged.end());
    seg.damaged.insert(scan.damaged.begin(), scan.damaged.end());
    // What cannot be read any more is skipped; the file is not cut, it may
    // be the one written to.
    if (scan.end < seg.bytes)
        seg.damaged[scan.end] = seg.bytes;
    seg.records = pos.index + scan.records;
    m_dropped += std::max<qint64>(0, before - scan.records);
}

bool DiskQueue::open(QString *error)
{
    m_inUse = false;
    QDir dir(m_folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(m_folder);
        return false;
    }
    // Two programs on one folder would send each record twice and cut each
    // other's files.
    QString why;
    switch (m_lock.take(m_folder, &why)) {
    case FolderLock::Result::Held:
        break;
    case FolderLock::Result::InUse:
        m_inUse = true;
        if (error)
            *error = QStringLiteral("another program uses it");
        return false;
    case FolderLock::Result::Failed:
        if (error)
            *error = why;
        return false;
    }
    m_segments.clear();
    m_handed.clear();
    const std::optional<Position> cursor = readCursor(m_folder);
    const std::vector<quint64> ids = segmentIds(m_folder);

    m_ack = {};
    bool ackFound = false;
    for (quint64 id : ids) {
        if (cursor && id < cursor->segment) {
            // Acknowledged whole; the run before ended before it deleted it.
            QFile::remove(segmentPath(id));
            continue;
        }
        const qint64 index = scanSegment(id, cursor && id == cursor->segment ? cursor->offset : -1);
        if (cursor && id == cursor->segment && index >= 0) {
            m_ack = {id, cursor->offset, index};
            ackFound = true;
        }
    }
    if (!ackFound)
        m_ack = m_segments.empty() ? Position{} : Position{m_segments.begin()->first, 0, 0};
    m_read = m_ack;
    m_nextSegmentId = std::max<quint64>(cursor ? cursor->segment + 1 : 1,
                                        m_segments.empty() ? 1 : m_segments.rbegin()->first + 1);
    m_open = true;
    if (!m_segments.empty()) {
        m_writerLimit = segmentTarget();
        if (m_segments.rbegin()->second.bytes < m_writerLimit &&
            !openWriter(m_segments.rbegin()->first, error)) {
            m_lock.release();
            return m_open = false;
        }
    }
    enforceBounds();
    return true;
}

qint64 DiskQueue::segmentTarget() const
{
    const QStorageInfo disk(m_folder);
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    if (free < 0)
        return m_limits.segmentBytes;
    const qint64 room = free + bytesOnDisk();
    return std::min(m_limits.segmentBytes, std::max(MinSegmentBytes, room / RoomShare));
}

bool DiskQueue::openWriter(quint64 id, QString *error)
{
    m_writer.close();
    m_writerSegment = 0;
    if (!m_writer.open(segmentPath(id), DurableAppend::Mode::Append, error)) {
        m_fault = m_writer.fault();
        return false;
    }
    m_writerSegment = id;
    m_segments.try_emplace(id);
    return true;
}

bool DiskQueue::startNextSegment(QString *error)
{
    m_writerLimit = segmentTarget();
    const quint64 id = m_nextSegmentId++;
    if (!openWriter(id, error))
        return false;
    // The new file's name must survive a crash as well as its records.
    DurableAppend::syncFolder(m_folder, nullptr);
    return true;
}

bool DiskQueue::writeEntry(const QByteArray &entry, qint64 timeMs, QString *error)
{
    const qint64 size = entry.size();
    const auto current = m_segments.find(m_writerSegment);
    if (!m_writer.isOpen() || current == m_segments.end() ||
        (current->second.bytes > 0 && current->second.bytes + size > m_writerLimit)) {
        if (!startNextSegment(error))
            return false;
    }
    const bool written =
        m_syncEach ? m_writer.append(entry, error) : m_writer.appendUnsynced(entry, error);
    if (!written) {
        m_fault = m_writer.fault();
        return false;
    }
    Segment &seg = m_segments[m_writerSegment];
    seg.bytes += size;
    ++seg.records;
    seg.lastTimeMs = timeMs;
    return true;
}

bool DiskQueue::append(qint64 timeMs, const QByteArray &payload, QString *error)
{
    m_fault = DurableAppend::Fault::None;
    if (!m_open) {
        m_fault = DurableAppend::Fault::Other;
        if (error)
            *error = QStringLiteral("the queue is not open");
        return false;
    }
    const qint64 size = entryBytes(payload.size());
    if (payload.size() > qint64(MaxPayload) || size > m_limits.maxBytes) {
        m_fault = DurableAppend::Fault::Other;
        if (error)
            *error = QStringLiteral("the message is too long for the queue");
        return false;
    }
    // Room first: the oldest segments go.
    enforceBounds();
    while (!m_segments.empty() && bytesOnDisk() + size > m_limits.maxBytes)
        dropSegment(m_segments.begin()->first);
    const QByteArray entry = encodeRecord(timeMs, payload);
    QString why;
    while (!writeEntry(entry, timeMs, &why)) {
        if (m_fault != DurableAppend::Fault::DiskFull || !makeRoom()) {
            if (m_fault == DurableAppend::Fault::DiskFull)
                m_diskFull = true;
            if (error)
                *error = why;
            return false;
        }
    }
    return true;
}

bool DiskQueue::makeRoom()
{
    // What the broker has costs nothing to give back...
    if (releaseAcknowledged(true))
        return true;
    // ...then the oldest records, as over the byte bound; never the segment
    // being written to, which holds the newest, nor one with records out to
    // the broker: their acknowledgements are on the way.
    const quint64 oldest = m_segments.empty() ? 0 : m_segments.begin()->first;
    const bool sending = std::any_of(m_handed.begin(), m_handed.end(), [oldest](const auto &h) {
        return h.end.segment == oldest && !h.acked;
    });
    if (m_segments.size() > 1 && oldest != m_writerSegment && !sending) {
        dropSegment(m_segments.begin()->first);
        m_diskFull = true;
        return true;
    }
    return false;
}

bool DiskQueue::sync()
{
    QString why;
    return !m_writer.isOpen() || m_writer.sync(&why);
}

void DiskQueue::normalise(Position &pos) const
{
    for (;;) {
        const auto it = m_segments.find(pos.segment);
        if (it == m_segments.end()) {
            const auto later = m_segments.upper_bound(pos.segment);
            if (later == m_segments.end())
                return;
            pos = {later->first, 0, 0};
            continue;
        }
        if (pos.offset < it->second.bytes)
            return;
        const auto later = std::next(it);
        if (later == m_segments.end())
            return;
        pos = {later->first, 0, 0};
    }
}

std::optional<DiskQueue::Record> DiskQueue::readAt(Position &pos)
{
    for (;;) {
        normalise(pos);
        const auto it = m_segments.find(pos.segment);
        if (it == m_segments.end() || pos.offset >= it->second.bytes)
            return std::nullopt;
        Segment &seg = it->second;
        if (const auto skip = seg.damaged.find(pos.offset); skip != seg.damaged.end()) {
            pos.offset = skip->second;
            continue;
        }
        if (!m_reader.isOpen() || m_readerSegment != pos.segment) {
            m_reader.close();
            m_reader.setFileName(segmentPath(pos.segment));
            if (!m_reader.open(QIODevice::ReadOnly))
                return std::nullopt;
            m_readerSegment = pos.segment;
        }
        const QByteArray head = (m_reader.pos() == pos.offset || m_reader.seek(pos.offset))
                                    ? m_reader.read(HeaderBytes)
                                    : QByteArray();
        Header h{};
        QByteArray payload;
        bool whole = head.size() == HeaderBytes;
        if (whole) {
            h = parseHeader(head.constData());
            whole = h.length <= MaxPayload && pos.offset + HeaderBytes + h.length <= seg.bytes;
        }
        if (whole) {
            payload = m_reader.read(h.length);
            whole = payload.size() == qint64(h.length) && payloadMatches(head.constData(), payload);
        }
        if (whole) {
            pos.offset += HeaderBytes + h.length;
            ++pos.index;
            return Record{0, h.timeMs, payload};
        }
        // Damaged since it was scanned: skipped, and the records after it
        // kept. Read afresh from here on, nothing of the old bytes buffered.
        m_reader.close();
        rescanFrom(pos);
    }
}

std::optional<DiskQueue::Record> DiskQueue::next()
{
    if (!m_open)
        return std::nullopt;
    const qint64 oldest = m_now() - m_limits.maxAge.count();
    for (;;) {
        std::optional<Record> r = readAt(m_read);
        if (!r)
            return std::nullopt;
        r->seq = m_nextSeq++;
        const bool expired = r->timeMs < oldest;
        m_handed.push_back({r->seq, m_read, expired});
        if (!expired)
            return r;
        ++m_dropped;
        settle();
    }
}

void DiskQueue::settle()
{
    while (!m_handed.empty() && m_handed.front().acked) {
        m_ack = m_handed.front().end;
        m_handed.pop_front();
        m_cursorDirty = true;
    }
}

void DiskQueue::acknowledge(quint64 seq)
{
    for (HandedOut &h : m_handed) {
        if (h.seq == seq) {
            h.acked = true;
            break;
        }
    }
    settle();
}

void DiskQueue::rewind()
{
    m_handed.clear();
    m_read = m_ack;
}

bool DiskQueue::saveCursor()
{
    if (!m_open)
        return false;
    releaseAcknowledged(false);
    if (!m_cursorDirty)
        return true;
    if (!writeCursor(m_folder, m_ack))
        return false;
    m_cursorDirty = false;
    return true;
}

bool DiskQueue::releaseAcknowledged(bool evenTheLast)
{
    normalise(m_ack);
    bool any = false;
    // Segments wholly before the cursor hold nothing the broker still needs;
    // nor does the last one once all of it is acknowledged, but it stays
    // until room is short: the next record would start a file of its own.
    while (!m_segments.empty()) {
        const auto first = m_segments.begin();
        const bool done = first->first < m_ack.segment ||
                          (evenTheLast && first->first == m_ack.segment &&
                           first->second.bytes > 0 && m_ack.index >= first->second.records);
        if (!done)
            break;
        closeFiles(first->first);
        QFile::remove(segmentPath(first->first));
        m_segments.erase(first);
        m_cursorDirty = true;
        any = true;
    }
    return any;
}

void DiskQueue::closeFiles(quint64 id)
{
    if (m_reader.isOpen() && m_readerSegment == id)
        m_reader.close();
    if (m_writer.isOpen() && m_writerSegment == id) {
        m_writer.close();
        m_writerSegment = 0;
    }
}

void DiskQueue::dropSegment(quint64 id)
{
    const auto it = m_segments.find(id);
    if (it == m_segments.end())
        return;
    if (id > m_ack.segment)
        m_dropped += it->second.records;
    else if (id == m_ack.segment)
        m_dropped += it->second.records - m_ack.index;
    while (!m_handed.empty() && m_handed.front().end.segment <= id)
        m_handed.pop_front();
    closeFiles(id);
    QFile::remove(segmentPath(id));
    m_segments.erase(it);
    const Position after = m_segments.empty() ? Position{m_nextSegmentId, 0, 0}
                                              : Position{m_segments.begin()->first, 0, 0};
    if (m_ack.segment <= id) {
        m_ack = after;
        m_cursorDirty = true;
    }
    if (m_read.segment <= id)
        m_read = m_handed.empty() ? m_ack : m_handed.back().end;
}

void DiskQueue::enforceBounds()
{
    if (!m_open)
        return;
    const qint64 oldest = m_now() - m_limits.maxAge.count();
    while (!m_segments.empty() && m_segments.begin()->second.records > 0 &&
           m_segments.begin()->second.lastTimeMs < oldest)
        dropSegment(m_segments.begin()->first);
    while (!m_segments.empty() && bytesOnDisk() > m_limits.maxBytes)
        dropSegment(m_segments.begin()->first);
}
