// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reportmaker.h"

#include <QObject>

// Where reports are made, on a thread of its own: the files are looked up,
// read and the PDF written there; the outcome comes back as a signal.
class ReportWorker : public QObject
{
    Q_OBJECT
public:
    // Where the rows and the alarms are, for a request that names no files.
    struct Sources
    {
        QString logFolder;
        QString logSuffix;
        QString journalFolder;
    };
    using QObject::QObject;

    // On the worker's thread. id comes back with the outcome.
    void make(int id, ReportRequest request, const Sources &sources, const QString &path);

signals:
    // error empty when the report was written to path.
    void made(int id, const QString &path, const QString &error, qint64 rows, qint64 alarmsRaised);
};
