// SPDX-License-Identifier: GPL-3.0-or-later
#include "logparser.h"

#include <QDateTime>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The header's lines; the program line carries the run's date.
constexpr std::string_view ProgramLine = "Kolmira Science QEV Logging Program";
constexpr std::array<std::string_view, 7> HeaderPrefixes = {
    "Version: ",          "Offset: ",   "Slope: ",     "Serial Number: ",
    "Calibration Date: ", "Log File: ", "Time, Therm1"};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

QDate headerDate(const char *p, const char *end)
{
    // #yyyy-mm-dd#
    if (end - p != 12 || p[0] != '#' || p[5] != '-' || p[8] != '-' || p[11] != '#')
        return {};
    const auto number = [p](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            if (!isDigit(p[i]))
                return -1;
            n = n * 10 + (p[i] - '0');
        }
        return n;
    };
    const int y = number(1, 4), m = number(6, 2), d = number(9, 2);
    if (y < 1 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

// Which of the row's items is a read-out's text rather than a number.
constexpr std::array<bool, LogColumnCount> ReadoutItems = [] {
    std::array<bool, LogColumnCount> a{};
    for (std::size_t c = 0; c < LogColumnCount; ++c)
        a[c] = quantitySpec(static_cast<LogColumn>(c)).loggedAsReadout;
    return a;
}();

bool startsWith(const char *begin, const char *end, std::string_view prefix)
{
    return std::size_t(end - begin) >= prefix.size() &&
           std::memcmp(begin, prefix.data(), prefix.size()) == 0;
}

} // namespace

LogParser::LogParser(LogColumns &out, const QDate &fallbackDate, const QLocale &locale)
    : m_out(out), m_fallbackDate(fallbackDate.isValid() ? fallbackDate : QDate(1970, 1, 2)),
      m_locale(locale)
{
}

void LogParser::feed(const char *data, std::size_t size)
{
    const char *p = data;
    const char *const end = data + size;
    if (!m_pending.empty() || m_skipping) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        const char *stop = nl ? nl : end;
        if (!m_skipping) {
            if (m_pending.size() + std::size_t(stop - p) > MaxLineBytes) {
                m_skipping = true;
                m_pending.clear();
            } else {
                m_pending.append(p, stop);
            }
        }
        if (!nl)
            return;
        if (m_skipping) {
            ++m_summary.lines;
            damaged();
            m_skipping = false;
        } else {
            line(m_pending.data(), m_pending.data() + m_pending.size());
            m_pending.clear();
        }
        p = nl + 1;
    }
    while (p < end) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!nl) {
            if (std::size_t(end - p) > MaxLineBytes)
                m_skipping = true;
            else
                m_pending.assign(p, end);
            return;
        }
        line(p, nl);
        p = nl + 1;
    }
}

void LogParser::finish()
{
    if (m_skipping) {
        ++m_summary.lines;
        damaged();
    } else if (!m_pending.empty()) {
        line(m_pending.data(), m_pending.data() + m_pending.size());
    }
    m_pending.clear();
    m_skipping = false;
}

void LogParser::damaged()
{
    if (m_summary.damagedLines++ == 0)
        m_summary.firstDamagedLine = m_summary.lines;
}

void LogParser::line(const char *begin, const char *end)
{
    ++m_summary.lines;
    if (end > begin && end[-1] == '\r')
        --end;
    if (begin == end)
        return;
    // Items: text in double quotes (a doubled quote inside), or anything up
    // to the next comma.
    constexpr int MaxItems = 1 + int(LogColumnCount); // the time, then the columns
    std::array<Item, MaxItems> items;
    int count = 0;
    const char *p = begin;
    for (;;) {
        if (count == MaxItems)
            return damaged();
        if (p < end && *p == '"') {
            const char *q = p + 1;
            const char *close = nullptr;
            while (q < end) {
                const auto *quote =
                    static_cast<const char *>(std::memchr(q, '"', std::size_t(end - q)));
                if (!quote)
                    break;
                if (quote + 1 < end && quote[1] == '"') {
                    q = quote + 2;
                    continue;
                }
                close = quote;
                break;
            }
            if (!close || (close + 1 < end && close[1] != ','))
                return damaged();
            items[std::size_t(count++)] = Item{p + 1, close, true};
            p = close + 1;
        } else {
            const auto *comma =
                static_cast<const char *>(std::memchr(p, ',', std::size_t(end - p)));
            const char *stop = comma ? comma : end;
            items[std::size_t(count++)] = Item{p, stop, false};
            p = stop;
        }
        if (p == end)
            break;
        ++p; // the comma
    }
    const bool read = count == MaxItems ? row(items.data()) : header(items.data(), count);
    if (!read)
        damaged();
}

bool LogParser::header(const Item *items, int count)
{
    if (count > 2 || !items[0].quoted)
        return false;
    const Item &first = items[0];
    if (std::string_view(first.begin, std::size_t(first.end - first.begin)) == ProgramLine) {
        ++m_summary.headers;
        const QDate date = count == 2 ? headerDate(items[1].begin, items[1].end) : QDate();
        m_out.beginRun(date, m_summary.lines);
        m_inRun = true;
        if (date.isValid()) {
            setDay(date);
        } else {
            ++m_summary.runsWithoutDate;
        }
        return true;
    }
    if (count != 1)
        return false;
    for (std::string_view prefix : HeaderPrefixes) {
        if (startsWith(first.begin, first.end, prefix))
            return true;
    }
    return false;
}

bool LogParser::row(const Item *items)
{
    const std::optional<int> seconds =
        parseTimeOfDay(QByteArrayView(items[0].begin, items[0].end - items[0].begin), m_locale);
    if (!seconds)
        return false;
    std::array<double, LogColumnCount> values{};
    for (std::size_t c = 0; c < LogColumnCount; ++c) {
        const Item &item = items[c + 1];
        if (ReadoutItems[c]) {
            values[c] = parseLitersText(QByteArrayView(item.begin, item.end - item.begin), m_locale)
                            .value_or(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        // An empty item is a value that was not fresh when the row was
        // written: a gap, not damage.
        if (!item.quoted && item.begin == item.end) {
            values[c] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const std::optional<double> v =
            item.quoted ? std::nullopt : parseNumberItem(item.begin, item.end);
        if (!v)
            return false;
        values[c] = *v;
    }

    if (!m_inRun) {
        // Rows before any header: the head of the file is gone.
        m_out.beginRun(QDate(), 0);
        m_inRun = true;
        ++m_summary.runsWithoutDate;
    }
    if (!m_day.isValid())
        setDay(m_fallbackDate);
    if (m_previousSeconds >= 0 && *seconds < m_previousSeconds) {
        const int back = m_previousSeconds - *seconds;
        // Back within the hour the zone writes twice: that hour again, the
        // same day; back anywhere else is the next day.
        if (m_offsetStart > m_offsetEnd && !m_repeatedHour && back <= m_offsetStart - m_offsetEnd &&
            writtenTwice(*seconds))
            m_repeatedHour = true;
        else
            setDay(m_day.addDays(1));
    }
    if (!m_out.append(epochSeconds(*seconds), values))
        return false;
    m_previousSeconds = *seconds;
    ++m_summary.rows;
    return true;
}

void LogParser::setDay(const QDate &date)
{
    m_day = date;
    const QDateTime midnight = date.startOfDay();
    m_midnight = midnight.toSecsSinceEpoch();
    m_offsetStart = midnight.offsetFromUtc();
    m_offsetEnd = date.endOfDay().offsetFromUtc();
    m_repeatedHour = false;
    m_previousSeconds = -1;
}

bool LogParser::isLocal(int secondsOfDay, int offset) const
{
    const QTime t = QTime::fromMSecsSinceStartOfDay(secondsOfDay * 1000);
    const QDateTime local = QDateTime(m_day, t, Qt::OffsetFromUTC, offset).toLocalTime();
    return local.date() == m_day && local.time() == t;
}

bool LogParser::writtenTwice(int secondsOfDay) const
{
    return isLocal(secondsOfDay, m_offsetStart) && isLocal(secondsOfDay, m_offsetEnd);
}

qint64 LogParser::epochSeconds(int secondsOfDay) const
{
    if (m_offsetStart == m_offsetEnd)
        return m_midnight + secondsOfDay;
    // The day the clocks change. A time the zone writes twice is the first
    // of the two until the file has gone back into it, the second after;
    // which one the zone's own reading picks is not ours to leave to it.
    const QTime t = QTime::fromMSecsSinceStartOfDay(secondsOfDay * 1000);
    if (writtenTwice(secondsOfDay)) {
        const int offset = m_repeatedHour ? m_offsetEnd : m_offsetStart;
        return QDateTime(m_day, t, Qt::OffsetFromUTC, offset).toSecsSinceEpoch();
    }
    return QDateTime(m_day, t).toSecsSinceEpoch();
}
