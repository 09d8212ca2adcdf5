// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/quantities.h"
#include "podarray.h"

#include <QByteArray>
#include <QDate>
#include <QVector>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <vector>

inline std::size_t columnIndex(LogColumn c)
{
    return static_cast<std::size_t>(c);
}

// One logging run: where its header stood and when its first row was taken.
struct LogRun
{
    double startTime = 0;  // seconds since the epoch, the run's first row
    QDate headerDate;      // null when the header's date was missing or damaged
    qint64 headerLine = 0; // 1-based; 0 for rows before any header
};

// A log file once read: a time and eight values per row, held compactly
// (36 bytes a row) because a month at half a second is five million rows.
// Values are floats: seven significant digits, more than any read-out of
// the instrument carries except a litre total above 99,999.99. A value that
// is not there (an empty litres item) is NaN, drawn as a gap.
class LogColumns
{
public:
    // Rows per min/max block of the drawing summary.
    static constexpr std::size_t BlockRows = 64;

    void reserve(std::size_t rows);
    // epochSeconds: local date and time of the row as seconds since the epoch.
    // False when the time lies too far from the first row's to be held.
    bool append(qint64 epochSeconds, const std::array<double, LogColumnCount> &values);
    // Marks a run; its start is the time of the next row appended.
    void beginRun(const QDate &headerDate, qint64 headerLine);

    // After the last row: drops runs without rows, puts rows in time order
    // (appended runs with an earlier date, a clock set back), releases spare
    // room and builds the min/max summary the envelope reads.
    void finish();

    std::size_t rowCount() const { return m_offsets.size(); }
    bool isEmpty() const { return m_offsets.empty(); }
    double time(std::size_t row) const { return double(m_base + m_offsets[row]); }
    float value(LogColumn c, std::size_t row) const { return m_values[columnIndex(c)][row]; }
    const std::vector<LogRun> &runs() const { return m_runs; }
    double firstTime() const { return isEmpty() ? 0 : time(0); }
    double lastTime() const { return isEmpty() ? 0 : time(rowCount() - 1); }

    // First row at or after t (rowCount() when none); needs finish().
    std::size_t lowerBound(double t) const;
    // The row in effect at t: the last one at or before it, else the first.
    std::size_t rowAt(double t) const;

    // What a line through the column shows between t0 and t1 drawn in so
    // many pixel columns: the rows themselves where they are few, else each
    // pixel column's lowest and highest value, in the order they occur. One
    // row on either side is added so the line runs to the edges. Needs finish().
    void envelope(LogColumn c, double t0, double t1, int pixels, QVector<double> &keys,
                  QVector<double> &values) const;

    // Memory held for the rows and the summary, in bytes.
    std::size_t bytesHeld() const;

private:
    void sortByTime();
    void buildSummary();
    void appendRange(std::size_t column, std::size_t from, std::size_t to, QVector<double> &keys,
                     QVector<double> &values) const;

    qint64 m_base = 0;          // epoch seconds of the first row appended
    PodArray<qint32> m_offsets; // seconds after m_base
    std::array<PodArray<float>, LogColumnCount> m_values;
    struct MinMax
    {
        float min;
        float max;
    };
    std::array<std::vector<MinMax>, LogColumnCount> m_blocks;
    std::vector<LogRun> m_runs;
    std::vector<std::size_t> m_runFirstRow;
};

// A held value as the number it was read from, to the seven digits a float
// keeps (20.1f is 20.1, not 20.100000381).
double floatValue(float v);

// The rows between t0 and t1 (inclusive) as a table: "time" and the named
// columns' titles with units, then a row each: local date and time to the
// second (2026-12-15T23:59:59) and the values with a period; a gap stays empty.
QByteArray reviewCsv(const LogColumns &columns, double t0, double t1,
                     const std::vector<LogColumn> &shown);
