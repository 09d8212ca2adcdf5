// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reportdata.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// Making a report from the files: the log rows, the alarm journal, then the
// PDF, written whole (a temporary file renamed over the name) so a reader
// never finds half of one. Runs where it is called: a thread of its own in
// the program.
namespace Reports {

// $XDG_DATA_HOME/qev/reports (~/.local/share/qev/reports).
QString defaultFolder();
// The files of a folder that may hold rows written since `since`: those
// ending as the log in use does (any, when suffix is empty), changed since.
QStringList logFilesIn(const QString &folder, const QString &suffix, const QDateTime &since);
// The alarm journal's monthly files that may hold the period's rows (and
// the month before, which tells what was in alarm as it began).
QStringList journalFilesFor(const QString &folder, const QDateTime &from, const QDateTime &to);
// "tank4-report-2027-01-02-0600-2027-01-03-0600.pdf"
QString fileName(const ReportRequest &request);

struct Made
{
    QString path;
    std::optional<QString> error; // why no report was written
    qint64 rows = 0;
    qint64 alarmsRaised = 0;
};
Made make(const ReportRequest &request, const QString &path);

} // namespace Reports
