// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationreport.h"

#include "station.h"

#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "core/clock.h"
#include "logging/logger.h"
#include "report/reportworker.h"
#include "settings/settings.h"
#include "ui/main/frmmain.h"
#include "ui/report/reportdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

namespace {
using namespace std::chrono_literals;
// Makes PDF reports from the alarm journal, the logs and the calibration, either at a set time of
// day or on request from the dialog. A timer compares the clock with the stored time and the day
// last made; both ways then meet in make(), which gathers all the worker needs on this thread and
// posts the job to the worker's own. The worker's signal brings the result back under the job's
// id, which tells whether the dialog waits for it or a subject is kept for sending. At the end the
// timer stops before the thread.
constexpr std::chrono::milliseconds CheckInterval = 1min;
// Serves to read the stored time, such as "06:30". A text that does not fit gives an invalid time,
// which check() takes as no scheduled report.
const QString TimeForm = QStringLiteral("HH:mm");
} // namespace

StationReport::StationReport(StationCore &station, const AlarmEngine &engine, const Logger &logger,
                             const QString &journalFolder, QObject *parent)
    : QObject(parent), m_station(station),
      m_journalFolder(journalFolder.isEmpty() ? AlarmJournal::defaultFolder() : journalFolder),
      m_folder(Reports::defaultFolder()), m_engine(engine), m_logger(logger),
      m_worker(new ReportWorker), m_thread(QStringLiteral("qev-report"), m_worker),
      m_timer(new QTimer(this))
{
    // The worker lives on the other thread, so this connection is queued and finished() runs on
    // the thread of this object.
    connect(m_worker, &ReportWorker::made, this, &StationReport::finished);
    connect(&station.window, &frmMain::reportRequested, this, &StationReport::showDialog);
    m_timer->setInterval(CheckInterval);
    connect(m_timer, &QTimer::timeout, this, &StationReport::check);
    m_timer->start();
    m_thread.start(QThread::LowPriority);
}

StationReport::~StationReport()
{
    delete m_dialog;
}

void StationReport::setCheckInterval(std::chrono::milliseconds interval)
{
    m_timer->setInterval(interval);
}

ReportDialog *StationReport::dialog() const
{
    return m_dialog.data();
}

// Returns at once. The settings, limits and calibration are read here and travel by value, so the
// job uses a picture of this moment, whatever changes while it is being made.
void StationReport::make(const QDateTime &from, const QDateTime &to, const QString &title,
                         bool scheduled)
{
    ReportRequest request;
    request.from = from;
    request.to = to;
    request.title = title;
    const Settings store;
    request.station = store.value(SettingKeys::Station).toString();
    ReportWorker::Sources sources;
    sources.journalFolder = m_journalFolder;
    sources.logFolder = store.value(SettingKeys::ReportLogFolder).toString();
    // A folder set in the settings wins over that of the log in use, but the suffix comes from the
    // file in use either way: "/data/run.csv" gives "csv", and "/data" when no folder is set.
    // Without a log in use the suffix stays unset.
    const QString inUse = m_logger.fileName();
    if (!inUse.isEmpty()) {
        const QFileInfo info(inUse);
        if (sources.logFolder.isEmpty())
            sources.logFolder = info.absolutePath();
        sources.logSuffix = info.suffix();
    }
    request.definitions = m_engine.definitions();
    // The program keeps the notes beside the alarm journal (qev/alarms,
    // qev/notes), as the review finds them.
    request.notesFolder = QDir::cleanPath(m_journalFolder + QStringLiteral("/../notes"));
    if (m_calibration)
        request.calibration = m_calibration();
    const QString path = QDir(m_folder).filePath(Reports::fileName(request));
    const int id = m_next++;
    // The subject is noted before the job is posted, for finished() to find by id. Without a
    // station name it begins "qev daily report", followed by the date the period ends.
    if (scheduled)
        m_scheduled.insert(
            id, QStringLiteral("%1 %2 %3")
                    .arg(request.station.isEmpty() ? QStringLiteral("qev") : request.station,
                         title.toLower(), to.date().toString(Qt::ISODate)));
    else
        m_dialogRequest = id;
    // A copy of the pointer is captured instead of this, so the job does not reach into this
    // object from the other thread.
    ReportWorker *worker = m_worker;
    m_thread.post(
        [worker, id, request, sources, path] { worker->make(id, request, sources, path); });
}

// With the time at 06:30, a program started at 09:00 still makes the day's report at its first
// look, unless that day is already stored as made.
void StationReport::check()
{
    Settings store;
    const QTime at = QTime::fromString(store.value(SettingKeys::ReportTime).toString(), TimeForm);
    if (!at.isValid())
        return;
    const QDateTime now = m_station.clock.now();
    const QDate today = now.date();
    if (now.time() < at)
        return;
    const bool week = store.value(SettingKeys::ReportPeriod).toString() == QLatin1String("week");
    // Invalid when no report was made yet, and then the first look past the time makes one. For a
    // week, one made on a Monday holds back the six days after it, and the next Monday is the
    // first to pass.
    const QDate last =
        QDate::fromString(store.value(SettingKeys::ReportLastMade).toString(), Qt::ISODate);
    // A clock set back finds the day made already: never a second one.
    if (last.isValid() && (today <= last || (week && today < last.addDays(7))))
        return;
    // Stored before the report is made, so that the next look does not begin another while this
    // one is in the works.
    store.setValue(SettingKeys::ReportLastMade, today.toString(Qt::ISODate));
    if (const std::optional<QString> why = store.save())
        qWarning("qev: the day of the last report not stored: %s", qPrintable(*why));
    // The period ends at the set time, not at the moment of the look, so reports join without gap
    // or overlap: 06:30 yesterday to 06:30 today, however late the look comes.
    const QDateTime to(today, at);
    make(to.addDays(week ? -7 : -1), to,
         week ? QStringLiteral("Weekly report") : QStringLiteral("Daily report"), true);
}

// The timer goes first, so that no look posts a job to a thread that has stopped.
void StationReport::end()
{
    m_timer->stop();
    m_thread.stop();
}

void StationReport::showDialog()
{
    if (!m_dialog) {
        m_dialog = new ReportDialog(&m_station.window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        const QDateTime now = m_station.clock.now();
        // A new dialog offers the whole of yesterday, from midnight to midnight.
        const QDateTime midnight(now.date(), QTime(0, 0));
        m_dialog->setPeriod(midnight.addDays(-1), midnight);
        connect(m_dialog, &ReportDialog::makeRequested, this,
                [this](const QDateTime &from, const QDateTime &to) {
                    m_dialog->setBusy(true);
                    make(from, to, QStringLiteral("Report"));
                });
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void StationReport::finished(int id, const QString &path, const QString &error, qint64 rows,
                             qint64 alarmsRaised)
{
    if (!error.isEmpty())
        qWarning("qev: report not made: %s", qPrintable(error));
    // Ids count from 0, so the initial -1 matches none. If the dialog was closed meanwhile the
    // result is not shown; one opened again before the end shows it, as the id still matches.
    if (id == m_dialogRequest && m_dialog) {
        m_dialog->setBusy(false);
        m_dialog->showResult(error.isEmpty() ? QStringLiteral("Kept in %1 (%2 rows, %3 alarms).")
                                                   .arg(QDir::toNativeSeparators(path))
                                                   .arg(rows)
                                                   .arg(alarmsRaised)
                                             : QStringLiteral("Not made: %1").arg(error));
    }
    emit made(path, error);
    const auto scheduled = m_scheduled.find(id);
    if (scheduled == m_scheduled.end())
        return;
    // Built before the erase, which destroys the text the iterator points to.
    const QString subject =
        QStringLiteral("%1: %2 alarms, %3 rows").arg(*scheduled).arg(alarmsRaised).arg(rows);
    // Erased after a failure too, so no entry stays behind; only a report that was made goes on to
    // reportReady.
    m_scheduled.erase(scheduled);
    if (error.isEmpty())
        emit reportReady(path, subject);
}
