// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm journal reader under arbitrary file bytes. The first byte says
// whether the journal's header comes first (without it nearly every input is
// refused as no journal); the rest is the file. Whatever the bytes, the
// reading must end, count no more rows and damaged lines than there are
// lines, give each row once, and give rows that, written again as the
// journal writes them, read back the same; the intervals they tell must each
// end no earlier than they begin and come in the order they begin. A wrong
// result aborts with its reason, as a crash would.

#include "alarms/alarmjournal.h"
#include "alarms/alarmjournalreader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "alarm journal reader: %s\n", what);
        std::abort();
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

qint64 linesOf(const QByteArray &bytes)
{
    return bytes.count('\n') + (!bytes.isEmpty() && !bytes.endsWith('\n') ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("2027-01.csv"));
    static const QString again = dir.filePath(QStringLiteral("2027-02.csv"));
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        bytes.prepend(AlarmJournal::header());
    check(writeFile(file, bytes), "cannot write the input");

    // The same file twice counts once.
    const AlarmJournalContents read = readAlarmJournals({file, file});
    check(read.readFiles.size() == 1 || !read.failures.isEmpty(),
          "the file neither read nor refused");
    check(read.readFiles.size() <= 1, "the same file read twice");
    check(read.rows == read.transitions.size(), "rows counted are not the rows given");
    if (read.readFiles.isEmpty()) {
        check(read.rows == 0 && read.damagedLines == 0, "rows from a refused file");
        return 0;
    }
    check(read.rows + read.damagedLines <= linesOf(bytes) - 1, "more rows and damage than lines");

    // Written again, each row reads back as it was, once.
    QByteArray rewritten = AlarmJournal::header();
    QList<QByteArray> rows;
    QSet<QByteArray> seen;
    for (const AlarmTransition &t : read.transitions) {
        check(t.at.isValid() && t.at.timeSpec() == Qt::UTC, "a row's time is not UTC");
        check(!t.tag.isEmpty(), "a row without a tag");
        const QByteArray row = AlarmJournal::row(t);
        check(row.endsWith("\r\n") && row.count('\n') == 1, "a row is not one line");
        rewritten += row;
        if (!seen.contains(row)) {
            seen.insert(row);
            rows.append(row);
        }
    }
    check(writeFile(again, rewritten), "cannot write the rows again");
    const AlarmJournalContents back = readAlarmJournals({again});
    check(back.failures.isEmpty() && back.damagedLines == 0, "a row written again is damaged");
    check(back.transitions.size() == rows.size(), "rows written again are not read back");
    for (qsizetype i = 0; i < rows.size(); ++i)
        check(AlarmJournal::row(back.transitions[i]) == rows[i], "a row read back differs");

    if (read.transitions.isEmpty())
        return 0;
    const double begin = double(read.transitions.first().at.toSecsSinceEpoch());
    const QList<AlarmInterval> intervals = alarmIntervals(read.transitions, begin, begin + 3600);
    for (qsizetype i = 0; i < intervals.size(); ++i) {
        check(intervals[i].to >= intervals[i].from, "an interval ends before it begins");
        check(!intervals[i].tag.isEmpty(), "an interval without a tag");
        if (i > 0)
            check(intervals[i - 1].from <= intervals[i].from, "intervals out of order");
    }
    return 0;
}
