// SPDX-License-Identifier: GPL-3.0-or-later
#include "queuefiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>

namespace QueueFiles {

namespace {

const QString CursorName = QStringLiteral("cursor");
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
quint32 recordCrc(const char *timeBytes, const QByteArray &payload)
{
    return crc32(payload.constData(), payload.size(), crc32(timeBytes, 8));
}

} // namespace

Header parseHeader(const char *h)
{
    return {qFromLittleEndian<quint32>(h), qFromLittleEndian<qint64>(h + 4),
            qFromLittleEndian<quint32>(h + 12)};
}

bool payloadMatches(const char *head, const QByteArray &payload)
{
    return recordCrc(head + 4, payload) == parseHeader(head).crc;
}

QByteArray encodeRecord(qint64 timeMs, const QByteArray &payload)
{
    QByteArray entry(HeaderBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), entry.data());
    qToLittleEndian<qint64>(timeMs, entry.data() + 4);
    qToLittleEndian<quint32>(recordCrc(entry.constData() + 4, payload), entry.data() + 12);
    return entry + payload;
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

bool writeCursor(const QString &folder, const Cursor &cursor)
{
    QSaveFile f(folder + u'/' + CursorName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("%1 %2 %3\n")
                .arg(cursor.segment)
                .arg(cursor.offset)
                .arg(cursor.index)
                .toLatin1());
    return f.commit();
}

} // namespace QueueFiles
