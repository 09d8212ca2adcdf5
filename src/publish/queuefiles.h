// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files of a publishing queue's folder, their names and what they hold:
// numbered segment files of records, each a header (payload length, time,
// checksum, little-endian) and the payload; a cursor file naming where the
// first record the broker has not acknowledged starts; and a lock file that
// keeps the folder to one program at a time.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <map>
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
// The header of the whole, undamaged record that starts at offset in data;
// none when no such record starts there.
std::optional<Header> recordAt(const QByteArray &data, qint64 offset);

// What a segment's bytes hold, read from a start offset on.
struct Scan
{
    qint64 records = 0;    // whole records
    qint64 lastTimeMs = 0; // the last whole record's time
    qint64 end = 0;        // where the last whole record ends
    // Damaged stretches with whole records after them: start -> end. A byte
    // changed on the disk costs the record it is in, not the ones after it.
    std::map<qint64, qint64> damaged;
    // Records lost to damage, as far as the damaged bytes' lengths tell (at
    // least one a stretch), counted from countFrom on; a torn tail counts.
    qint64 lost = 0;
    // The index of the whole record starting at boundary, or -1.
    qint64 boundaryIndex = -1;
};
Scan scanRecords(const QByteArray &data, qint64 from, qint64 boundary, qint64 countFrom);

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
// Replaces the cursor file whole (a new file, synced, renamed over it);
// false with the reason when it could not, and the old one stays.
bool writeCursor(const QString &folder, const Cursor &cursor, QString *reason = nullptr);

// The folder's lock: held by one program at a time, for as long as it has
// the queue open, and let go by the system when that program ends however
// it ends.
class FolderLock
{
public:
    enum class Result
    {
        Held,
        InUse,  // another program holds it
        Failed, // the lock file cannot be made or opened (a read-only disk)
    };
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    Result take(const QString &folder, QString *reason);
    void release();
    // Whether another program holds the folder now. Creates nothing.
    static bool heldElsewhere(const QString &folder);

private:
    QFile m_file;
};

} // namespace QueueFiles
