// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportworker.h"

void ReportWorker::make(int id, ReportRequest request, const Sources &sources, const QString &path)
{
    if (request.logFiles.isEmpty()) {
        // A file changed before the period began holds none of its rows.
        request.logFiles = Reports::logFilesIn(sources.logFolder, sources.logSuffix, request.from);
    }
    if (request.journalFiles.isEmpty())
        request.journalFiles =
            Reports::journalFilesFor(sources.journalFolder, request.from, request.to);
    const Reports::Made m = Reports::make(request, path);
    emit made(id, m.path, m.error.value_or(QString()), m.rows, m.alarmsRaised);
}
