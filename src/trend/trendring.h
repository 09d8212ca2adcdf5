// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/trendcsv.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <array>
#include <vector>

// One plot tick as the trend file keeps it: for each of the graph's three
// traces (pH, temperature, volts, in that order) a point, a gap (no fresh
// value) or nothing (a value that was no number, which the graph leaves
// out), each stamped with its own time.
struct TrendTick
{
    enum class Kind : quint8
    {
        None = 0,
        Point = 1,
        Gap = 2,
    };
    std::array<qint64, 3> ms{}; // since the epoch
    std::array<float, 3> value{};
    std::array<Kind, 3> kind{};
};

// What the trend file held, oldest first, and what was wrong with it.
struct TrendRingContents
{
    std::vector<TrendTick> ticks;
    // Empty for a sound file (or none); otherwise, in words for the operator,
    // what was found and where the damaged file now lies.
    QString damage;
};

// What the trend file gives back to the graph: each trace's points (a gap's
// value is NaN, as the graph keeps it) in seconds since the epoch, oldest
// first, and what was wrong with the file.
struct TrendRestore
{
    std::array<TrendSeries, 3> traces;
    // The newest tick restored, ms since the epoch; 0 when none was.
    qint64 newestMs = 0;
    std::size_t ticks = 0;
    QString damage;
};
Q_DECLARE_METATYPE(TrendRestore)

// The ticks from sinceMs on, as the graph's traces hold them.
TrendRestore trendRestore(const TrendRingContents &contents, qint64 sinceMs);

// The trend graph's last day in a file of fixed size: a header, then a ring
// of 32-byte records, one per plot tick (three points: 10.7 bytes a point),
// written over the oldest once full. All numbers little-endian.
//
// Header (64 bytes): "QEVTREND", the format version, the record size, the
// capacity in records, the number of records ever written (the newest's slot
// follows from it), and a CRC-32 of the 60 bytes before it.
// Record: the earliest of its points' times (ms since the epoch, 8 bytes),
// each point's time after that (3 x 2 bytes, ms), the three kinds (2 bits
// each), a spare byte, the three values (single-precision floats: seven
// significant digits, finer than any reading shown), and a CRC-32 over the
// record's place in the whole sequence and its first 28 bytes, so that a
// torn record, or one left from the lap before, is found.
//
// A batch is written record by record and synced before the header that
// counts it, so a program killed at any moment leaves the ring as it was
// after the last whole batch. Not thread-safe: one thread uses it.
class TrendRing
{
public:
    static constexpr quint32 Version = 1;
    static constexpr qint64 HeaderBytes = 64;
    static constexpr qint64 RecordBytes = 32;
    // A day at one tick a second, and an hour over for a fast timer.
    static constexpr quint32 DefaultCapacity = 25 * 60 * 60;

    // $XDG_DATA_HOME/qev/trend.ring (~/.local/share when unset).
    static QString defaultPath();

    explicit TrendRing(QString path, quint32 capacity = DefaultCapacity);
    ~TrendRing();
    TrendRing(const TrendRing &) = delete;
    TrendRing &operator=(const TrendRing &) = delete;

    // Opens the file, made and preallocated when missing, and reads what it
    // keeps. A damaged one (a header that does not check, the wrong size, a
    // record that does not check) is renamed beside it, and what could still
    // be read is kept in a new file. A file another running program holds is
    // left to it: nothing is read, and nothing is written this run.
    TrendRingContents open();
    bool isOpen() const { return m_fd >= 0; }
    // Writes the ticks after the newest, over the oldest once the ring is
    // full. False with the reason when the disk did not take them; the ring
    // then still holds what it held before.
    bool append(const std::vector<TrendTick> &ticks, QString *reason);
    quint64 written() const { return m_written; }
    quint32 capacity() const { return m_capacity; }
    QString path() const { return m_path; }

private:
    bool create(QString *reason);
    bool writeHeader(QString *reason);
    TrendRingContents read();

    QString m_path;
    quint32 m_capacity;
    int m_fd = -1;
    quint64 m_written = 0;
};

// The trend file on a thread of its own: it is opened, read and written
// there, and tells what it did by its signals.
class TrendRingWorker : public QObject
{
    Q_OBJECT
public:
    explicit TrendRingWorker(QString path, quint32 capacity = TrendRing::DefaultCapacity);

    // Opens and reads the file: what it kept from sinceMs on.
    void open(qint64 sinceMs);
    void append(const std::vector<TrendTick> &ticks);

signals:
    void opened(const TrendRestore &restore);
    // Every tick up to total is on the disk.
    void written(quint64 total);
    void failed(const QString &reason);

private:
    TrendRing m_ring;
};
