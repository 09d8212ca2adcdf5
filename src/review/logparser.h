// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logcolumns.h"
#include "logitems.h"

#include <QByteArrayView>
#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>
#include <string>

// What reading a log file met on the way.
struct LogReadSummary
{
    qint64 lines = 0;
    qint64 rows = 0;
    qint64 damagedLines = 0;
    qint64 firstDamagedLine = 0; // 1-based; 0 when nothing was damaged
    int headers = 0;             // header blocks, one per logging run
    int runsWithoutDate = 0;     // runs whose days had to be counted on from before
};

// Reads the program's log files as the logger writes them, a piece at a
// time, into LogColumns: header blocks (one per run; an appended file holds
// several), rows of nine items, CR LF or LF, text items in double quotes with
// inner quotes doubled, numbers with a period.
//
// Days: a header's date gives the day of the rows after it; a row time
// earlier than the one before starts the next day, except the hour repeated
// when the clocks go back. A run whose header date is missing or damaged goes
// on from the day of the row before it; rows before any date are dated from
// fallbackDate.
//
// A line that is no header line, no empty line and no readable row is
// counted as damaged and skipped; nothing stops the reading.
class LogParser
{
public:
    // A longer line is no line of ours; it is skipped without being held.
    static constexpr std::size_t MaxLineBytes = 64 * 1024;

    LogParser(LogColumns &out, const QDate &fallbackDate, const QLocale &locale = QLocale());

    // Bytes as they come; a line may end in a later piece.
    void feed(const char *data, std::size_t size);
    // The end of the file: a last line without a line end is read too (a
    // row cut short by a killed program is damaged).
    void finish();

    const LogReadSummary &summary() const { return m_summary; }

private:
    struct Item
    {
        const char *begin;
        const char *end;
        bool quoted;
    };
    void line(const char *begin, const char *end);
    void damaged();
    bool header(const Item *items, int count);
    bool row(const Item *items);
    void setDay(const QDate &date);
    // Whether the time of day, at the offset, is that time on this day's
    // clocks; whether the zone writes it twice this day.
    bool isLocal(int secondsOfDay, int offset) const;
    bool writtenTwice(int secondsOfDay) const;
    qint64 epochSeconds(int secondsOfDay) const;

    LogColumns &m_out;
    QDate m_fallbackDate;
    QLocale m_locale;
    LogReadSummary m_summary;
    std::string m_pending;
    bool m_skipping = false; // inside a line longer than MaxLineBytes
    bool m_inRun = false;

    // The day the rows are on, and what the local clock does on it.
    QDate m_day;
    qint64 m_midnight = 0; // epoch seconds at local midnight
    int m_offsetStart = 0; // seconds east of UTC at the day's start and end
    int m_offsetEnd = 0;
    bool m_repeatedHour = false; // past the clocks going back today
    int m_previousSeconds = -1;  // time of the row before, this day
};
