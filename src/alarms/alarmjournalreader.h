// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmengine.h"

#include <QList>
#include <QString>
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
// period, times in UTC). A file whose first line is not the journal's header
// is refused as a whole: it is something else. The rows of all the files
// come out merged in time order; a row read twice (the same file given
// twice) counts once.
AlarmJournalContents readAlarmJournals(const QStringList &files);

// One stretch of time an alarm was in alarm: raised, or back from a shelf
// or from out of service still present, until its condition returned, it
// was set aside or its definition was removed. Times are seconds since the
// epoch.
struct AlarmInterval
{
    QString tag;
    AlarmPriority priority = AlarmPriority::Medium;
    double from = 0;
    double to = 0;
    // Still in alarm at the journal's last word on it: to is then the end
    // given to alarmIntervals, not a return.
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
