// SPDX-License-Identifier: GPL-3.0-or-later
// Appending: the segment being written, the room on the disk, and the bounds
// kept by dropping the oldest segments.
#include "diskqueue.h"

#include <QStorageInfo>
#include <algorithm>

using namespace QueueFiles;

namespace {

// On a small disk a segment is this share of the room the queue has there,
// so that acknowledged records' space comes back before the disk is full...
constexpr qint64 RoomShare = 8;
// ...but never less than a page: a smaller file takes a page all the same.
constexpr qint64 MinSegmentBytes = 4096;

} // namespace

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
