// SPDX-License-Identifier: GPL-3.0-or-later
#include "diskqueue.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <vector>

#include <unistd.h>

using namespace QueueFiles;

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
    qint64 boundaryIndex = -1;
    if (!f.open(QIODevice::ReadOnly)) {
        m_segments[id] = seg;
        return -1;
    }
    const QByteArray all = f.readAll();
    f.close();
    qint64 off = 0;
    while (off < all.size()) {
        if (off == boundary)
            boundaryIndex = seg.records;
        bool whole = all.size() - off >= HeaderBytes;
        Header h{};
        if (whole) {
            h = parseHeader(all.constData() + off);
            whole = h.length <= MaxPayload && all.size() - off - HeaderBytes >= h.length;
        }
        if (whole) {
            whole = payloadMatches(all.constData() + off, all.mid(off + HeaderBytes, h.length));
        }
        if (!whole) {
            // A record cut short by a crash (or damaged on the disk): what
            // follows its start cannot be trusted, and appending after it
            // would hide every later record behind it.
            ++m_torn;
            ++m_dropped;
            if (f.open(QIODevice::ReadWrite)) {
                f.resize(off);
                ::fsync(f.handle());
                f.close();
            }
            break;
        }
        off += HeaderBytes + h.length;
        ++seg.records;
        seg.lastTimeMs = h.timeMs;
    }
    if (off == boundary)
        boundaryIndex = seg.records;
    seg.bytes = off;
    m_segments[id] = seg;
    return boundaryIndex;
}

bool DiskQueue::open(QString *error)
{
    QDir dir(m_folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(m_folder);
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
    if (!m_segments.empty() && m_segments.rbegin()->second.bytes < m_limits.segmentBytes) {
        if (!openWriter(m_segments.rbegin()->first, error))
            return m_open = false;
    }
    enforceBounds();
    return true;
}

bool DiskQueue::openWriter(quint64 id, QString *error)
{
    m_writer.close();
    m_writer.setFileName(segmentPath(id));
    if (!m_writer.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = m_writer.errorString();
        return false;
    }
    m_segments.try_emplace(id);
    return true;
}

bool DiskQueue::startNextSegment(QString *error)
{
    const quint64 id = m_nextSegmentId++;
    if (!openWriter(id, error))
        return false;
    // The new file's name must survive a crash as well as its records.
    QFile folder(m_folder);
    if (folder.open(QIODevice::ReadOnly)) {
        ::fsync(folder.handle());
    }
    return true;
}

bool DiskQueue::append(qint64 timeMs, const QByteArray &payload, QString *error)
{
    if (!m_open) {
        if (error)
            *error = QStringLiteral("the queue is not open");
        return false;
    }
    const qint64 size = entryBytes(payload.size());
    if (payload.size() > qint64(MaxPayload) || size > m_limits.maxBytes) {
        if (error)
            *error = QStringLiteral("the message is too long for the queue");
        return false;
    }
    // Room first: the oldest segments go.
    enforceBounds();
    while (!m_segments.empty() && bytesOnDisk() + size > m_limits.maxBytes)
        dropSegment(m_segments.begin()->first);
    if (!m_writer.isOpen() || m_segments.rbegin()->second.bytes >= m_limits.segmentBytes) {
        if (!startNextSegment(error))
            return false;
    }
    const QByteArray entry = encodeRecord(timeMs, payload);
    Segment &seg = m_segments.rbegin()->second;
    const qint64 before = seg.bytes;
    if (m_writer.write(entry) != entry.size() || !m_writer.flush() ||
        (m_syncEach && ::fdatasync(m_writer.handle()) != 0)) {
        if (error)
            *error = m_writer.errorString();
        // Whatever part of it reached the file would read as torn; take it back.
        m_writer.resize(before);
        m_writer.seek(before);
        return false;
    }
    seg.bytes += size;
    ++seg.records;
    seg.lastTimeMs = timeMs;
    return true;
}

bool DiskQueue::sync()
{
    return !m_writer.isOpen() || (m_writer.flush() && ::fdatasync(m_writer.handle()) == 0);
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
    normalise(pos);
    const auto it = m_segments.find(pos.segment);
    if (it == m_segments.end() || pos.offset >= it->second.bytes)
        return std::nullopt;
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
        whole = h.length <= MaxPayload;
    }
    if (whole) {
        payload = m_reader.read(h.length);
        whole = payload.size() == qint64(h.length) && payloadMatches(head.constData(), payload);
    }
    if (!whole) {
        // Damaged since it was scanned: the rest of this segment is lost.
        m_dropped += it->second.records - pos.index;
        pos = {pos.segment, it->second.bytes, it->second.records};
        return std::nullopt;
    }
    pos.offset += HeaderBytes + h.length;
    ++pos.index;
    return Record{0, h.timeMs, payload};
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
    normalise(m_ack);
    // Segments wholly before the cursor hold nothing the broker still needs.
    while (!m_segments.empty() && m_segments.begin()->first < m_ack.segment) {
        const quint64 id = m_segments.begin()->first;
        if (m_reader.isOpen() && m_readerSegment == id)
            m_reader.close();
        QFile::remove(segmentPath(id));
        m_segments.erase(m_segments.begin());
    }
    if (!m_cursorDirty)
        return true;
    if (!writeCursor(m_folder, m_ack))
        return false;
    m_cursorDirty = false;
    return true;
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
    if (m_reader.isOpen() && m_readerSegment == id)
        m_reader.close();
    if (m_writer.isOpen() && m_writer.fileName() == segmentPath(id))
        m_writer.close();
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
