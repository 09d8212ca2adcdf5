// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files of a publishing queue's folder, their names and what they hold:
// numbered segment files of records, each a header (payload length, time,
// checksum, little-endian) and the payload; and a cursor file naming where
// the first record the broker has not acknowledged starts.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace QueueFiles {

// Length, time, checksum, then the payload.
inline constexpr qint64 HeaderBytes = 4 + 8 + 4;
// No record is this long; a length above it is a torn or damaged header.
inline constexpr quint32 MaxPayload = 1024 * 1024;

struct Header
{
    quint32 length;
    qint64 timeMs;
    quint32 crc;
};
// Reads the HeaderBytes bytes at h.
Header parseHeader(const char *h);
// Whether a payload is the one its header (the HeaderBytes bytes at head)
// was written for.
bool payloadMatches(const char *head, const QByteArray &payload);
// A record as a segment file holds it.
QByteArray encodeRecord(qint64 timeMs, const QByteArray &payload);

// The segment files in a folder, by number, lowest first.
QString segmentPath(const QString &folder, quint64 id);
std::vector<quint64> segmentIds(const QString &folder);

// Where the first record not acknowledged starts: its segment, its byte
// offset there, and how many records come before it in the segment.
struct Cursor
{
    quint64 segment = 0;
    qint64 offset = 0;
    qint64 index = 0;
};
// None when there is no cursor file or it is not readable as one.
std::optional<Cursor> readCursor(const QString &folder);
// Replaces the cursor file whole; false when it could not.
bool writeCursor(const QString &folder, const Cursor &cursor);

} // namespace QueueFiles
