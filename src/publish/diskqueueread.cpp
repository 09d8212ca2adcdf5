// SPDX-License-Identifier: GPL-3.0-or-later
// Handing records out and taking the broker's acknowledgements: the read
// position, the cursor, and the segments the broker has.
#include "diskqueue.h"

using namespace QueueFiles;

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
