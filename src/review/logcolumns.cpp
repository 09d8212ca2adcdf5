// SPDX-License-Identifier: GPL-3.0-or-later
#include "logcolumns.h"

#include "measure/textforms.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {
constexpr float Gap = std::numeric_limits<float>::quiet_NaN();
} // namespace

double floatValue(float v)
{
    // QString's own reading is the C locale's whatever the process's.
    return QString::number(double(v), 'g', 7).toDouble();
}

void LogColumns::reserve(std::size_t rows)
{
    m_offsets.reserve(rows);
    for (auto &v : m_values)
        v.reserve(rows);
}

bool LogColumns::append(qint64 epochSeconds, const std::array<double, LogColumnCount> &values)
{
    if (m_offsets.empty())
        m_base = epochSeconds;
    const qint64 offset = epochSeconds - m_base;
    if (offset < std::numeric_limits<qint32>::min() || offset > std::numeric_limits<qint32>::max())
        return false;
    m_offsets.push_back(static_cast<qint32>(offset));
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        const double v = values[i];
        // Beyond a float, or not a number: nothing to draw, a gap.
        m_values[i].push_back(std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max()
                                  ? static_cast<float>(v)
                                  : Gap);
    }
    return true;
}

void LogColumns::beginRun(const QDate &headerDate, qint64 headerLine)
{
    // A header with no rows after it is overtaken by the next one.
    if (!m_runFirstRow.empty() && m_runFirstRow.back() == rowCount()) {
        m_runs.back() = LogRun{0, headerDate, headerLine};
        return;
    }
    m_runs.push_back(LogRun{0, headerDate, headerLine});
    m_runFirstRow.push_back(rowCount());
}

void LogColumns::finish()
{
    while (!m_runFirstRow.empty() && m_runFirstRow.back() == rowCount()) {
        m_runFirstRow.pop_back();
        m_runs.pop_back();
    }
    for (std::size_t r = 0; r < m_runs.size(); ++r)
        m_runs[r].startTime = time(m_runFirstRow[r]);
    m_runFirstRow.clear();
    m_runFirstRow.shrink_to_fit();
    if (!std::is_sorted(m_offsets.begin(), m_offsets.end()))
        sortByTime();
    std::sort(m_runs.begin(), m_runs.end(),
              [](const LogRun &a, const LogRun &b) { return a.startTime < b.startTime; });
    // Whatever was reserved beyond the rows goes back (a remap, no copy).
    m_offsets.shrink_to_fit();
    for (auto &v : m_values)
        v.shrink_to_fit();
    buildSummary();
}

void LogColumns::sortByTime()
{
    std::vector<std::size_t> order(m_offsets.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return m_offsets[a] < m_offsets[b]; });
    const auto permute = [&order](auto &v) {
        std::remove_reference_t<decltype(v)> sorted(v.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            sorted[i] = v[order[i]];
        v.swap(sorted);
    };
    permute(m_offsets);
    for (auto &v : m_values)
        permute(v);
}

void LogColumns::buildSummary()
{
    const std::size_t blocks = (rowCount() + BlockRows - 1) / BlockRows;
    for (std::size_t c = 0; c < LogColumnCount; ++c) {
        std::vector<MinMax> &out = m_blocks[c];
        out.assign(blocks, MinMax{Gap, Gap});
        const PodArray<float> &v = m_values[c];
        for (std::size_t b = 0; b < blocks; ++b) {
            float lo = std::numeric_limits<float>::infinity();
            float hi = -lo;
            const std::size_t end = std::min(v.size(), (b + 1) * BlockRows);
            for (std::size_t i = b * BlockRows; i < end; ++i) {
                // NaN compares false both ways and so is passed over.
                lo = v[i] < lo ? v[i] : lo;
                hi = v[i] > hi ? v[i] : hi;
            }
            if (lo <= hi)
                out[b] = MinMax{lo, hi};
        }
    }
}

std::size_t LogColumns::lowerBound(double t) const
{
    const double rel = std::ceil(t - double(m_base));
    if (rel <= double(std::numeric_limits<qint32>::min()))
        return 0;
    if (rel > double(std::numeric_limits<qint32>::max()))
        return rowCount();
    const auto key = static_cast<qint32>(rel);
    return static_cast<std::size_t>(std::lower_bound(m_offsets.begin(), m_offsets.end(), key) -
                                    m_offsets.begin());
}

std::size_t LogColumns::rowAt(double t) const
{
    if (isEmpty())
        return 0;
    const double rel = std::floor(t - double(m_base));
    if (rel < double(m_offsets.front()))
        return 0;
    const auto key = static_cast<qint32>(std::min(rel, double(std::numeric_limits<qint32>::max())));
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), key);
    return static_cast<std::size_t>(it - m_offsets.begin()) - 1;
}

void LogColumns::appendRange(std::size_t column, std::size_t from, std::size_t to,
                             QVector<double> &keys, QVector<double> &values) const
{
    for (std::size_t i = from; i < to; ++i) {
        keys.append(time(i));
        values.append(double(m_values[column][i]));
    }
}

void LogColumns::envelope(LogColumn c, double t0, double t1, int pixels, QVector<double> &keys,
                          QVector<double> &values) const
{
    keys.clear();
    values.clear();
    if (isEmpty() || !(t1 > t0) || pixels < 1)
        return;
    const std::size_t column = columnIndex(c);
    // One row beyond each edge, so the line leaves the plot instead of
    // stopping short of it.
    std::size_t from = lowerBound(t0);
    from = from > 0 ? from - 1 : 0;
    std::size_t to = std::min(rowCount(), lowerBound(t1) + 1);
    if (to <= from)
        return;
    const auto buckets = static_cast<std::size_t>(pixels);
    if (to - from <= 4 * buckets) {
        appendRange(column, from, to, keys, values);
        return;
    }
    const PodArray<float> &v = m_values[column];
    const std::vector<MinMax> &blocks = m_blocks[column];
    keys.reserve(static_cast<qsizetype>(2 * buckets + 2));
    values.reserve(static_cast<qsizetype>(2 * buckets + 2));
    appendRange(column, from, from + 1, keys, values);
    const double width = (t1 - t0) / double(buckets);
    std::size_t begin = from + 1;
    for (std::size_t b = 0; b < buckets && begin < to - 1; ++b) {
        const std::size_t end =
            b + 1 == buckets ? to - 1
                             : std::clamp(lowerBound(t0 + width * double(b + 1)), begin, to - 1);
        if (end == begin)
            continue;
        float lo = std::numeric_limits<float>::infinity();
        float hi = -lo;
        std::size_t loAt = begin;
        std::size_t hiAt = begin;
        const auto take = [&](float x, std::size_t at) {
            if (x < lo) {
                lo = x;
                loAt = at;
            }
            if (x > hi) {
                hi = x;
                hiAt = at;
            }
        };
        std::size_t i = begin;
        for (; i < end && i % BlockRows != 0; ++i)
            take(v[i], i);
        for (; i + BlockRows <= end; i += BlockRows) {
            const MinMax &m = blocks[i / BlockRows];
            // Where in the block does not matter at this scale; only the
            // order of the two ends does.
            if (m.min < lo) {
                lo = m.min;
                loAt = i;
            }
            if (m.max > hi) {
                hi = m.max;
                hiAt = i + BlockRows - 1;
            }
        }
        for (; i < end; ++i)
            take(v[i], i);
        const double key =
            std::max(time(begin), std::min(time(end - 1), t0 + width * (double(b) + 0.5)));
        if (!(lo <= hi)) {
            keys.append(key);
            values.append(double(Gap));
        } else if (loAt <= hiAt) {
            keys.append(key);
            values.append(double(lo));
            keys.append(key);
            values.append(double(hi));
        } else {
            keys.append(key);
            values.append(double(hi));
            keys.append(key);
            values.append(double(lo));
        }
        begin = end;
    }
    appendRange(column, to - 1, to, keys, values);
}

std::size_t LogColumns::bytesHeld() const
{
    std::size_t bytes = m_offsets.capacity() * sizeof(qint32) + m_runs.capacity() * sizeof(LogRun);
    for (const auto &v : m_values)
        bytes += v.capacity() * sizeof(float);
    for (const auto &b : m_blocks)
        bytes += b.capacity() * sizeof(MinMax);
    return bytes;
}

QByteArray reviewCsv(const LogColumns &columns, double t0, double t1,
                     const std::vector<LogColumn> &shown)
{
    QByteArray out("time");
    for (LogColumn c : shown)
        out += QByteArray(",") + quantitySpec(c).reviewCsvTitle;
    out += '\n';
    const QLocale c = QLocale::c();
    const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    for (std::size_t row = columns.lowerBound(t0);
         row < columns.rowCount() && columns.time(row) <= t1; ++row) {
        out += QDateTime::fromSecsSinceEpoch(qint64(columns.time(row)))
                   .toString(timeFormat)
                   .toLatin1();
        for (LogColumn col : shown) {
            out += ',';
            const float v = columns.value(col, row);
            // Seven digits: all a float holds, so nothing invented is written.
            if (!std::isnan(v))
                out += numberToText(floatValue(v), c).toLatin1();
        }
        out += '\n';
    }
    return out;
}
