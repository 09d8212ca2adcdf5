// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a queue: the folder's lock, and what an earlier run left in it.
#include "diskqueue.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <vector>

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
