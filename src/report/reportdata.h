// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmdefinitions.h"
#include "alarms/alarmstate.h"
#include "measure/quantities.h"
#include "notes/note.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class LogColumns;
struct AlarmJournalContents;

// What a report is made of: the period, where the rows and the alarms are
// read from, and what the station knows now.
struct ReportRequest
{
    QDateTime from;
    QDateTime to;
    QString title;   // "Daily report", "Weekly report", "Report"
    QString station; // as publishing names it; may be empty
    QStringList logFiles;
    QStringList journalFiles;
    // The operators' notes journal; none are read when empty.
    QString notesFolder;
    // The limits the time beyond them is counted against.
    AlarmDefinitions definitions;
    // The calibration in use as publishing gives it; none when none is recorded.
    std::optional<QByteArray> calibration;
};

// One quantity over the period. Times are seconds.
struct QuantitySummary
{
    Quantity quantity = Quantity::Ph;
    qint64 rows = 0; // rows with a value
    double min = 0;
    double max = 0;
    double mean = 0;
    struct Beyond
    {
        AlarmLimit limit = AlarmLimit::H;
        double value = 0;
        double seconds = 0;
    };
    QList<Beyond> beyond; // one per limit set on it, HH first
};

// The line over the period, from the alarm journal's line-lost alarm.
struct LineSummary
{
    double lostSeconds = 0;
    int losses = 0;          // line-lost alarms raised in the period
    int reconnects = 0;      // line-lost alarms that returned in the period
    double availability = 1; // share of the period the line was not lost
    bool known = false;      // the line-lost alarm is defined at all
};

struct ReportSummary
{
    double from = 0; // seconds since the epoch
    double to = 0;
    qint64 rowsLogged = 0;
    qint64 rowsWithGaps = 0;           // rows with at least one value missing
    double loggedSeconds = 0;          // the time the rows cover
    QList<QuantitySummary> quantities; // the logged ones, in the table's order
    QList<AlarmTransition> alarms;     // the period's transitions, in time order
    QList<ShownNote> notes;            // the period's notes, corrections in place
    LineSummary line;
    QStringList calibration; // lines of text about the calibration in use
    qint64 damagedLogLines = 0;
    qint64 damagedJournalLines = 0;
    QStringList unreadFiles;
};

namespace ReportData {
// A row counts the time to the next one, at most this long: longer is a gap
// (logging stopped, the program not running).
inline constexpr double MaxRowSeconds = 60;

ReportSummary summarise(const ReportRequest &request, const LogColumns &rows,
                        const AlarmJournalContents &journal);
// The calibration's lines for a report ending at `at`.
QStringList calibrationLines(const std::optional<QByteArray> &payload, const QDateTime &at);
} // namespace ReportData
