// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendring.h"

#include "trendrecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the trend's ticks in a locked ring file of fixed size and hands them back at the next
// start. open() takes the lock, then read() checks the header before it uses the sizes in it, and
// each record before it keeps it; a damaged file is renamed and its good ticks are appended to a
// new one. m_written ties this together: it numbers the records, gives each its slot (number
// modulo capacity) and goes to the disk in the header last. The worker wraps the ring in signals,
// and its append() does nothing while the file is not open.
constexpr char Magic[8] = {'Q', 'E', 'V', 'T', 'R', 'E', 'N', 'D'};
constexpr qint64 CheckedHeaderBytes = 60;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Goes on until nothing is left, since pwrite may take only part of the bytes. An interrupted call
// is tried again; one that writes 0 bytes sets no errno, so it is reported as a full disk.
bool writeAll(int fd, const uchar *data, qint64 size, qint64 at, QString *reason)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *reason = systemReason(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

bool readAll(int fd, uchar *data, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, static_cast<size_t>(size), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

bool sync(int fd, QString *reason)
{
    if (::fdatasync(fd) == 0)
        return true;
    *reason = systemReason(errno);
    return false;
}

} // namespace

QString TrendRing::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/trend.ring");
}

// At least 1, because append() takes sequence numbers modulo the capacity. Once read() has checked
// a file's header and size, that file's capacity replaces this one.
TrendRing::TrendRing(QString path, quint32 capacity)
    : m_path(std::move(path)), m_capacity(std::max<quint32>(capacity, 1))
{
}

TrendRing::~TrendRing()
{
    if (m_fd >= 0)
        ::close(m_fd); // and the lock with it
}

bool TrendRing::writeHeader(QString *reason)
{
    // Zeroed first, so that the bytes no field fills (20 to 23 and 32 to 59) go into the checksum
    // as zeros.
    uchar h[HeaderBytes] = {};
    std::memcpy(h, Magic, sizeof Magic);
    qToLittleEndian(Version, h + 8);
    qToLittleEndian(static_cast<quint32>(RecordBytes), h + 12);
    qToLittleEndian(m_capacity, h + 16);
    qToLittleEndian(m_written, h + 24);
    qToLittleEndian(trendCrc32(h, CheckedHeaderBytes), h + CheckedHeaderBytes);
    return writeAll(m_fd, h, HeaderBytes, 0, reason) && sync(m_fd, reason);
}

bool TrendRing::create(QString *reason)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Opened without O_TRUNC: a running program may hold the file, and it must not be emptied
    // before the lock is ours.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        *reason = QStringLiteral("another running program keeps its trend there");
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // The whole ring taken from the disk now, so that a fuller disk later
    // cannot refuse it a block.
    const qint64 size = HeaderBytes + qint64(m_capacity) * RecordBytes;
    // Where blocks cannot be reserved, ftruncate still gives the file the full length that read()
    // insists on.
    if (::ftruncate(m_fd, 0) != 0 || ::posix_fallocate(m_fd, 0, size) != 0) {
        if (::ftruncate(m_fd, size) != 0) {
            *reason = systemReason(errno);
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
    }
    m_written = 0;
    return writeHeader(reason);
}

TrendRingContents TrendRing::open()
{
    TrendRingContents contents;
    QString reason;
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Only a missing file is made anew. With any other error, such as no permission, m_fd
        // stays -1 and the file is left alone.
        if (error != ENOENT)
            reason = systemReason(error);
        if (error != ENOENT || !create(&reason))
            qWarning("qev: the trend is not kept: %s: %s", qPrintable(m_path), qPrintable(reason));
        return contents;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        qWarning("qev: the trend is not kept this run: another running program keeps it in %s",
                 qPrintable(m_path));
        ::close(fd);
        return contents;
    }
    // Set only now that the lock is held: when another program has the file, isOpen() stays false
    // and the worker writes nothing.
    m_fd = fd;
    contents = read();
    if (contents.damage.isEmpty())
        return contents;

    // Kept for whoever wants to look at it; the ring goes on in a new file
    // with what could still be read.
    ::close(m_fd);
    m_fd = -1;
    const QString aside =
        m_path + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString why = contents.damage;
    // QFile::rename does not overwrite, so a file already set aside in the same second stops it.
    // m_fd is -1 by now, so append() refuses, but the ticks that were read still go back to the
    // caller.
    if (!QFile::rename(m_path, aside)) {
        contents.damage = QStringLiteral("The trend file %1 is damaged (%2) and cannot be set "
                                         "aside; the trend is not kept this run.")
                              .arg(QDir::toNativeSeparators(m_path), why);
        qWarning("qev: %s", qPrintable(contents.damage));
        return contents;
    }
    contents.damage =
        QStringLiteral("The trend file %1 is damaged (%2): it is kept as %3, and "
                       "the trend goes on in a new file with what could be read.")
            .arg(QDir::toNativeSeparators(m_path), why, QDir::toNativeSeparators(aside));
    qWarning("qev: %s", qPrintable(contents.damage));
    // create() sets m_written to 0, so the rescued ticks are numbered anew from 0, without holes
    // where the bad records were.
    if (!create(&reason) || !append(contents.ticks, &reason))
        qWarning("qev: the trend is not kept: %s: %s", qPrintable(m_path), qPrintable(reason));
    return contents;
}

TrendRingContents TrendRing::read()
{
    TrendRingContents contents;
    struct stat st
    {
    };
    uchar h[HeaderBytes];
    if (::fstat(m_fd, &st) != 0 || st.st_size < HeaderBytes || !readAll(m_fd, h, HeaderBytes, 0)) {
        contents.damage = QStringLiteral("too short for its header");
        return contents;
    }
    if (std::memcmp(h, Magic, sizeof Magic) != 0 ||
        qFromLittleEndian<quint32>(h + CheckedHeaderBytes) != trendCrc32(h, CheckedHeaderBytes)) {
        contents.damage = QStringLiteral("its header does not check");
        return contents;
    }
    const quint32 version = qFromLittleEndian<quint32>(h + 8);
    const quint32 recordBytes = qFromLittleEndian<quint32>(h + 12);
    const quint32 capacity = qFromLittleEndian<quint32>(h + 16);
    const quint64 written = qFromLittleEndian<quint64>(h + 24);
    if (version != Version || recordBytes != RecordBytes || capacity == 0) {
        contents.damage = QStringLiteral("format %1 with records of %2 bytes, not one this "
                                         "program reads")
                              .arg(version)
                              .arg(recordBytes);
        return contents;
    }
    // Checked before a buffer is allocated from the capacity. For 90000 records the size must be
    // 64 + 90000 * 32 = 2880064 bytes.
    if (st.st_size != HeaderBytes + qint64(capacity) * RecordBytes) {
        contents.damage = QStringLiteral("%1 bytes where its header makes %2")
                              .arg(st.st_size)
                              .arg(HeaderBytes + qint64(capacity) * RecordBytes);
        return contents;
    }
    // The file's own size holds, whatever this run would make a new one.
    m_capacity = capacity;
    m_written = written;

    // With capacity 4 and 6 records written, count is 4 and first is 2: records 2 to 5 are read
    // from slots 2, 3, 0 and 1, oldest first.
    const quint64 count = std::min<quint64>(written, capacity);
    const quint64 first = written - count;
    std::vector<uchar> ring(std::size_t(capacity) * RecordBytes);
    if (!readAll(m_fd, ring.data(), qint64(ring.size()), HeaderBytes)) {
        contents.damage = QStringLiteral("it cannot be read: %1").arg(systemReason(errno));
        return contents;
    }
    contents.ticks.reserve(count);
    quint64 bad = 0;
    for (quint64 seq = first; seq < written; ++seq) {
        const uchar *r = ring.data() + (seq % capacity) * RecordBytes;
        // A record that fails gets a second try as one lap newer: in that example slot 2 may check
        // as record 6, and is then skipped without being counted as bad.
        if (const std::optional<TrendTick> t = decodeTrendTick(r, seq))
            contents.ticks.push_back(*t);
        else if (!decodeTrendTick(r, seq + capacity))
            ++bad;
        // else: the start of a batch the header never came to count (the
        // program ended while writing it), over the oldest: gone either way.
    }
    if (bad > 0)
        contents.damage = QStringLiteral("%1 of its %2 records do not check").arg(bad).arg(count);
    return contents;
}

bool TrendRing::append(const std::vector<TrendTick> &ticks, QString *reason)
{
    if (m_fd < 0) {
        *reason = QStringLiteral("the trend file is not open");
        return false;
    }
    if (ticks.empty())
        return true;
    // More than a lap: only the newest lap stays.
    const std::size_t skip = ticks.size() > m_capacity ? ticks.size() - m_capacity : 0;
    // With 10 written, capacity 4 and 6 new ticks, skip is 2: records 12 to 15 are written, 10 and
    // 11 are passed over, and m_written still ends at 16.
    const quint64 start = m_written + skip;
    const quint64 end = m_written + ticks.size();
    std::vector<uchar> bytes(std::size_t(end - start) * RecordBytes);
    for (quint64 seq = start; seq < end; ++seq)
        encodeTrendTick(ticks[std::size_t(seq - m_written)], seq,
                        bytes.data() + std::size_t(seq - start) * RecordBytes);
    // At most two runs of slots: up to the ring's end, then from its start.
    quint64 seq = start;
    const uchar *from = bytes.data();
    while (seq < end) {
        const quint64 slot = seq % m_capacity;
        // Records 6 to 8 in a ring of 4 go out as two at slots 2 and 3, then one at slot 0.
        const quint64 n = std::min<quint64>(end - seq, m_capacity - slot);
        if (!writeAll(m_fd, from, qint64(n) * RecordBytes, HeaderBytes + qint64(slot) * RecordBytes,
                      reason))
            return false;
        from += n * RecordBytes;
        seq += n;
    }
    // With the header on the disk first, a crash could leave it counting records that never
    // arrived; they would not check, and the next open() would set the file aside as damaged.
    if (!sync(m_fd, reason))
        return false;
    const quint64 before = m_written;
    m_written = end;
    if (!writeHeader(reason)) {
        // The next append() then uses the same numbers and slots again.
        m_written = before;
        return false;
    }
    return true;
}

TrendRestore trendRestore(const TrendRingContents &contents, qint64 sinceMs)
{
    TrendRestore out;
    out.damage = contents.damage;
    for (TrendSeries &s : out.traces)
        s.reserve(contents.ticks.size());
    for (const TrendTick &t : contents.ticks) {
        bool kept = false;
        for (std::size_t i = 0; i < 3; ++i) {
            // Each trace is judged by its own time, so a tick on the border may come back with
            // only some of its traces. A time equal to sinceMs is kept.
            if (t.kind[i] == TrendTick::Kind::None || t.ms[i] < sinceMs)
                continue;
            const double value = t.kind[i] == TrendTick::Kind::Point
                                     ? double(t.value[i])
                                     : std::numeric_limits<double>::quiet_NaN();
            out.traces[i].push_back({double(t.ms[i]) / 1000.0, value});
            out.newestMs = std::max(out.newestMs, t.ms[i]);
            kept = true;
        }
        out.ticks += kept ? 1 : 0;
    }
    return out;
}

TrendRingWorker::TrendRingWorker(QString path, quint32 capacity) : m_ring(std::move(path), capacity)
{
}

void TrendRingWorker::open(qint64 sinceMs)
{
    // Emitted whether or not the file could be opened: a new or locked one gives a restore without
    // points.
    emit opened(trendRestore(m_ring.open(), sinceMs));
}

void TrendRingWorker::append(const std::vector<TrendTick> &ticks)
{
    if (!m_ring.isOpen())
        return;
    QString reason;
    if (m_ring.append(ticks, &reason))
        emit written(m_ring.written());
    else
        emit failed(QStringLiteral("The trend could not be kept in %1: %2")
                        .arg(QDir::toNativeSeparators(m_ring.path()), reason));
}
