// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmengine.h"

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

// What reading alarm journals found: their transitions in time order, and
// what could not be read.
struct AlarmJournalContents
{
    QList<AlarmTransition> transitions;
    qint64 rows = 0;
    // Lines that are no row of a journal (torn, edited by hand): skipped.
    qint64 damagedLines = 0;
    // The files read, and why each of the others could not be read at all.
    QStringList readFiles;
    QStringList failures;
};

// Reads journal files as AlarmJournal writes them (a header line, then one
// row a line; texts quoted with inner quotes doubled, numbers with a
// period, times in UTC). Only files are read (a pipe is refused, never
// waited on); a file whose first line is not the journal's header is
// refused as a whole: it is something else. Each file's rows keep the order
// they were written in (a clock set back does not reorder them); the files
// are merged by time. A row read twice (the same file given twice, or a
// copy) counts once. A set cancel stops the reading between lines.
AlarmJournalContents readAlarmJournals(const QStringList &files,
                                       const std::atomic<bool> *cancel = nullptr);

// One stretch of time an alarm was in alarm: raised (again, for a latched
// alarm whose condition came back), or back from a shelf or from out of
// service still present, until its condition returned, it was set aside or
// its definition was removed. Acknowledging does not end it. Its priority
// is the one it was raised with. Times are seconds since the epoch.
struct AlarmInterval
{
    QString tag;
    AlarmPriority priority = AlarmPriority::Medium;
    double from = 0;
    double to = 0;
    // Its end is not recorded: still in alarm at the journal's last word on
    // it (to is then the end given to alarmIntervals), or raised afresh by a
    // program started again (to is then that raise).
    bool open = false;
    // In alarm already at the journal's first word on it (raised in a month
    // whose journal was not read): from is then the begin given to
    // alarmIntervals, or the first transition read when that is earlier.
    bool continued = false;
    std::optional<double> value; // the value it was raised at
    std::optional<double> limit;

    bool operator==(const AlarmInterval &) const = default;
};

// The intervals the transitions (in time order) tell, ordered by their
// start. An alarm still in alarm after its last transition runs to end, or
// to its last transition's time when that is later; one found in alarm by
// its first transition began at begin at the latest.
QList<AlarmInterval> alarmIntervals(const QList<AlarmTransition> &transitions, double begin,
                                    double end);
