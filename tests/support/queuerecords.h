// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records for the disk queue's tests, and what they do to its files: draining
// it, finding its last segment, damaging a byte.
#include "publish/diskqueue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cstring>

inline constexpr qint64 Day = 24 * 3600 * 1000LL;
inline constexpr qint64 T0 = 1'800'000'000'000LL;

inline QByteArray payload(int i)
{
    return QByteArrayLiteral("{\"n\":") + QByteArray::number(i) + '}';
}

// A state message's size, so that a few fill a disk page.
inline QByteArray bigPayload(int i)
{
    return payload(i).leftJustified(300, ' ');
}

// Hands out everything there is; acknowledges it when asked.
inline QList<int> drain(DiskQueue &q, bool acknowledge)
{
    QList<int> got;
    while (const auto r = q.next()) {
        got << r->payload.mid(5, r->payload.indexOf('}') - 5).toInt();
        if (acknowledge)
            q.acknowledge(r->seq);
    }
    return got;
}

inline QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

inline QString lastSegment(const QString &folder)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.seg")}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder + u'/' + names.last();
}

// Changes one byte of a file, as a bad sector or a stray write would.
inline bool damage(const QString &path, qint64 at)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at))
        return false;
    char c = 0;
    if (!f.getChar(&c) || !f.seek(at))
        return false;
    return f.putChar(char(c ^ 0x40));
}

inline QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
