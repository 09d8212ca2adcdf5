// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workerthread.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

struct StationCore;
class AlarmEngine;
class Logger;
class QTimer;
class ReportDialog;
class ReportWorker;

// The report: made each day (or week) at the time set, and for any period
// from File > Report...; a PDF kept in the reports folder, made on a thread
// of its own from the log files, the alarm journal and the calibration in
// use. The time of day is looked at each minute rather than waited for with
// one long timer, so that a clock set forward or back, or a machine asleep
// over the time, still makes each day's report once.
class StationReport : public QObject
{
    Q_OBJECT
public:
    // The limits are the engine's; the log files are those in the folder of
    // the logger's file (or the folder set). journalFolder: the alarm
    // journal's; empty for the operator's own.
    StationReport(StationCore &station, const AlarmEngine &engine, const Logger &logger,
                  const QString &journalFolder, QObject *parent = nullptr);
    ~StationReport() override;

    // The calibration in use as publishing gives it.
    void setCalibration(std::function<std::optional<QByteArray>()> calibration)
    {
        m_calibration = std::move(calibration);
    }
    // Where reports are kept; the reports folder unless set.
    void setFolder(const QString &folder) { m_folder = folder; }
    QString folder() const { return m_folder; }
    // How often the time of day is looked at; a minute unless set.
    void setCheckInterval(std::chrono::milliseconds interval);
    ReportDialog *dialog() const;

    // Makes one for the period; made() tells when it is kept, and
    // reportReady too when scheduled.
    void make(const QDateTime &from, const QDateTime &to, const QString &title,
              bool scheduled = false);
    // The minute's look at the time of day.
    void check();
    // The thread ends once a report being made is written.
    void end();

signals:
    // A scheduled report is kept at pdfPath.
    void reportReady(const QString &pdfPath, const QString &subject);
    // Any report: kept at path, or why not (error not empty).
    void made(const QString &path, const QString &error);

private:
    void showDialog();
    void finished(int id, const QString &path, const QString &error, qint64 rows,
                  qint64 alarmsRaised);

    StationCore &m_station;
    QString m_journalFolder;
    QString m_folder;
    const AlarmEngine &m_engine;
    const Logger &m_logger;
    std::function<std::optional<QByteArray>()> m_calibration;
    ReportWorker *m_worker; // lives on m_thread
    WorkerThread m_thread;
    QTimer *m_timer;
    QPointer<ReportDialog> m_dialog;
    int m_next = 0;
    // The scheduled ones still being made, by id, with their subjects.
    QHash<int, QString> m_scheduled;
    int m_dialogRequest = -1;
};
