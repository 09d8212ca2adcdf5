// SPDX-License-Identifier: GPL-3.0-or-later
#include "queuefiles.h"

#include "core/durableappend.h"

#include <QDir>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace QueueFiles {

namespace {

const QString CursorName = QStringLiteral("cursor");
const QString LockName = QStringLiteral("lock");
const QString SegmentSuffix = QStringLiteral(".seg");

constexpr std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

quint32 crc32(const char *data, qint64 size, quint32 crc = 0)
{
    static constexpr auto table = crcTable();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// The checksum covers the time (the 8 bytes at timeBytes) and the payload.
quint32 recordCrc(const char *timeBytes, const char *payload, qint64 size)
{
    return crc32(payload, size, crc32(timeBytes, 8));
}

// How many records a damaged stretch held: as many as its lengths lead
// through when they lead exactly to the whole record after it (the damage
// spared the lengths); one when they do not (a length itself was hit).
qint64 stretchRecords(const QByteArray &data, qint64 from, qint64 to)
{
    qint64 n = 0;
    qint64 p = from;
    while (p < to && data.size() - p >= HeaderBytes) {
        const Header h = parseHeader(data.constData() + p);
        if (h.length > MaxPayload)
            break;
        p += HeaderBytes + h.length;
        ++n;
    }
    return p == to ? std::max<qint64>(n, 1) : 1;
}

} // namespace

Header parseHeader(const char *h)
{
    return {qFromLittleEndian<quint32>(h), qFromLittleEndian<qint64>(h + 4),
            qFromLittleEndian<quint32>(h + 12)};
}

bool payloadMatches(const char *head, const QByteArray &payload)
{
    return recordCrc(head + 4, payload.constData(), payload.size()) == parseHeader(head).crc;
}

QByteArray encodeRecord(qint64 timeMs, const QByteArray &payload)
{
    QByteArray entry(HeaderBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), entry.data());
    qToLittleEndian<qint64>(timeMs, entry.data() + 4);
    qToLittleEndian<quint32>(recordCrc(entry.constData() + 4, payload.constData(), payload.size()),
                             entry.data() + 12);
    return entry + payload;
}

std::optional<Header> recordAt(const QByteArray &data, qint64 offset)
{
    if (offset < 0 || data.size() - offset < HeaderBytes)
        return std::nullopt;
    const char *head = data.constData() + offset;
    const Header h = parseHeader(head);
    if (h.length > MaxPayload || data.size() - offset - HeaderBytes < qint64(h.length))
        return std::nullopt;
    if (recordCrc(head + 4, head + HeaderBytes, h.length) != h.crc)
        return std::nullopt;
    return h;
}

Scan scanRecords(const QByteArray &data, qint64 from, qint64 boundary, qint64 countFrom)
{
    Scan s;
    s.end = from;
    qint64 off = from;
    while (off < data.size()) {
        if (off == boundary)
            s.boundaryIndex = s.records;
        if (const std::optional<Header> h = recordAt(data, off)) {
            off += HeaderBytes + h->length;
            ++s.records;
            s.lastTimeMs = h->timeMs;
            s.end = off;
            continue;
        }
        // Damaged or torn: the next record that is whole again, if any.
        qint64 next = off + 1;
        while (next < data.size() && !recordAt(data, next))
            ++next;
        if (off >= countFrom)
            s.lost += stretchRecords(data, off, next);
        if (next >= data.size())
            break; // a torn tail: whole records end at off
        s.damaged[off] = next;
        off = next;
    }
    if (off == boundary)
        s.boundaryIndex = s.records;
    return s;
}

QString segmentPath(const QString &folder, quint64 id)
{
    return folder + QStringLiteral("/%1").arg(id, 16, 10, QChar(u'0')) + SegmentSuffix;
}

std::vector<quint64> segmentIds(const QString &folder)
{
    std::vector<quint64> ids;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("*") + SegmentSuffix}, QDir::Files, QDir::Name)) {
        bool ok = false;
        const quint64 id = name.left(name.size() - SegmentSuffix.size()).toULongLong(&ok);
        if (ok && id > 0)
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<Cursor> readCursor(const QString &folder)
{
    QFile c(QDir(folder).filePath(CursorName));
    if (!c.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = c.readAll().trimmed().split(' ');
    if (parts.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    const Cursor p{parts[0].toULongLong(&ok1), parts[1].toLongLong(&ok2),
                   parts[2].toLongLong(&ok3)};
    if (!(ok1 && ok2 && ok3))
        return std::nullopt;
    return p;
}

bool writeCursor(const QString &folder, const Cursor &cursor, QString *reason)
{
    const QByteArray text = QStringLiteral("%1 %2 %3\n")
                                .arg(cursor.segment)
                                .arg(cursor.offset)
                                .arg(cursor.index)
                                .toLatin1();
    return DurableAppend::replaceFile(folder + u'/' + CursorName, text, reason);
}

FolderLock::Result FolderLock::take(const QString &folder, QString *reason)
{
    release();
    m_file.setFileName(folder + u'/' + LockName);
    // Opened for writing: a folder this program cannot write to is found
    // here, before any reading is trusted to it.
    if (!m_file.open(QIODevice::ReadWrite)) {
        if (reason)
            *reason = m_file.errorString();
        return Result::Failed;
    }
#ifdef Q_OS_WIN
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(m_file.handle()));
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return Result::Held;
    const DWORD error = GetLastError();
    m_file.close();
    if (error == ERROR_LOCK_VIOLATION)
        return Result::InUse;
    if (reason)
        *reason = qt_error_string(static_cast<int>(error));
    return Result::Failed;
#else
    if (::flock(m_file.handle(), LOCK_EX | LOCK_NB) == 0)
        return Result::Held;
    const int error = errno;
    m_file.close();
    if (error == EWOULDBLOCK)
        return Result::InUse;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(error));
    return Result::Failed;
#endif
}

void FolderLock::release()
{
    // Closing the file lets the lock go.
    m_file.close();
}

bool FolderLock::heldElsewhere(const QString &folder)
{
    QFile f(folder + u'/' + LockName);
    if (!f.open(QIODevice::ReadOnly))
        return false; // no lock file: nobody has the folder
#ifdef Q_OS_WIN
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()));
    OVERLAPPED at = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return GetLastError() == ERROR_LOCK_VIOLATION;
    UnlockFileEx(h, 0, 1, 0, &at);
    return false;
#else
    if (::flock(f.handle(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(f.handle(), LOCK_UN);
    return false;
#endif
}

} // namespace QueueFiles
