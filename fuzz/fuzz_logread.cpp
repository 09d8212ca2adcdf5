// SPDX-License-Identifier: GPL-3.0-or-later
// The log reader under arbitrary file bytes. The first byte picks the
// locale the file is read in and the size of the pieces it arrives in; the
// rest is the file. Whatever the bytes, the reading must end, count its
// lines, hold what it says it read in time order, read the same in one
// piece as in many, and draw and tabulate only what it holds. A wrong result
// aborts with its reason, as a crash would.

#include "review/logcolumns.h"
#include "review/logparser.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "log reader: %s\n", what);
        std::abort();
    }
}

struct Read
{
    std::unique_ptr<LogColumns> columns = std::make_unique<LogColumns>();
    LogReadSummary summary;
};

Read read(const char *data, std::size_t size, std::size_t piece, const QLocale &locale)
{
    Read r;
    LogParser parser(*r.columns, QDate(2026, 1, 1), locale);
    for (std::size_t at = 0; at < size; at += piece)
        parser.feed(data + at, std::min(piece, size - at));
    parser.finish();
    r.columns->finish();
    r.summary = parser.summary();
    return r;
}

bool sameValue(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size == 0)
        return 0;
    static const QLocale locales[] = {QLocale::c(), QLocale(QStringLiteral("de_DE")),
                                      QLocale(QStringLiteral("en_US")),
                                      QLocale(QStringLiteral("ar_EG"))};
    static const std::size_t pieces[] = {1, 3, 64, 4096};
    const QLocale &locale = locales[bytes[0] & 3];
    const std::size_t piece = pieces[(bytes[0] >> 2) & 3];
    const auto *data = reinterpret_cast<const char *>(bytes + 1);
    const std::size_t length = size - 1;

    const Read r = read(data, length, piece, locale);
    const LogColumns &c = *r.columns;
    const LogReadSummary &s = r.summary;

    const auto newlines = std::size_t(std::count(data, data + length, '\n'));
    const std::size_t lines = newlines + (length > 0 && data[length - 1] != '\n' ? 1 : 0);
    check(std::size_t(s.lines) == lines, "lines miscounted");
    check(std::size_t(s.rows) == c.rowCount(), "rows counted are not the rows held");
    check(s.rows + s.damagedLines <= s.lines, "more rows and damage than lines");
    check((s.damagedLines > 0) == (s.firstDamagedLine > 0), "first damaged line without damage");
    check(s.firstDamagedLine <= s.lines, "first damaged line beyond the end");
    check(s.runsWithoutDate <= s.headers + 1, "more undated runs than runs");
    check(c.runs().size() <= std::size_t(s.headers) + 1, "more runs than headers");
    check(c.runs().empty() == c.isEmpty(), "runs without rows or rows without a run");
    for (std::size_t i = 1; i < c.rowCount(); ++i)
        check(c.time(i - 1) <= c.time(i), "rows out of time order");
    for (const LogRun &run : c.runs()) {
        const std::size_t at = c.lowerBound(run.startTime);
        check(at < c.rowCount() && c.time(at) == run.startTime, "a run mark at no row");
    }

    // In one piece it reads the same.
    const Read whole = read(data, length, std::max<std::size_t>(length, 1), locale);
    check(whole.summary.lines == s.lines && whole.summary.rows == s.rows &&
              whole.summary.damagedLines == s.damagedLines &&
              whole.summary.firstDamagedLine == s.firstDamagedLine &&
              whole.summary.headers == s.headers,
          "pieces changed the reading");
    for (std::size_t i = 0; i < c.rowCount(); ++i) {
        check(whole.columns->time(i) == c.time(i), "pieces changed a time");
        for (std::size_t k = 0; k < LogColumnCount; ++k) {
            const auto col = static_cast<LogColumn>(k);
            check(sameValue(whole.columns->value(col, i), c.value(col, i)),
                  "pieces changed a value");
        }
    }

    if (c.isEmpty())
        return 0;
    // Drawn: in time order, inside the rows' times, only values held.
    for (std::size_t k = 0; k < LogColumnCount; ++k) {
        const auto col = static_cast<LogColumn>(k);
        float lo = INFINITY;
        float hi = -INFINITY;
        for (std::size_t i = 0; i < c.rowCount(); ++i) {
            lo = std::min(lo, c.value(col, i));
            hi = std::max(hi, c.value(col, i));
        }
        for (int pixels : {1, 7}) {
            QVector<double> keys;
            QVector<double> values;
            c.envelope(col, c.firstTime(), c.lastTime() + 1, pixels, keys, values);
            check(!keys.isEmpty(), "nothing drawn");
            check(std::is_sorted(keys.begin(), keys.end()), "drawn out of order");
            check(keys.front() >= c.firstTime() && keys.back() <= c.lastTime(),
                  "drawn outside the rows");
            for (double v : values)
                check(std::isnan(v) || (v >= double(lo) && v <= double(hi)),
                      "drew a value not held");
        }
    }
    const QByteArray table = reviewCsv(c, c.firstTime(), c.lastTime(), {LogColumn::Liters});
    check(std::size_t(table.count('\n')) == c.rowCount() + 1, "table rows are not the rows held");
    return 0;
}
