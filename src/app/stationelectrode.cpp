// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationelectrode.h"

#include "station.h"

#include "calibration/calibrationhistory.h"
#include "calibration/calibrationpayload.h"
#include "calibration/calibrationsession.h"
#include "core/apptexts.h"
#include "core/durableappend.h"
#include "core/notices.h"
#include "measure/measurementrecord.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

// Counts each electrode's use from the measurement cycles and projects its wear from the
// calibration history. The counters and projections stay with this object, while file work is
// posted to m_files and its results come back as queued calls on the application object. A
// finished cycle updates the counter and may cause a write; a recorded calibration updates it,
// writes and projects again. addTo() puts both results into a payload to publish. The station has
// to outlive this object, since end(), called by the destructor at the latest, still uses its
// listeners and clock.
StationElectrode::StationElectrode(StationCore &station, const QString &fileName, QObject *parent)
    : QObject(parent), m_station(station),
      m_fileName(fileName.isEmpty() ? usageFileName() : fileName),
      m_files(QStringLiteral("qev-electrode"))
{
    // Loaded before this object joins the listeners, so no reading can be counted and then
    // replaced by the stored book.
    load();
    m_files.start(QThread::LowPriority);
    m_station.listeners.add(this);
    project();
}

StationElectrode::~StationElectrode()
{
    end();
}

void StationElectrode::load()
{
    QFile f(m_fileName);
    // No file yet is an ordinary start: the counters stay empty and no notice is given.
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_station.notices.tell(NoticeSource::CalibrationStore,
                               QStringLiteral("The electrodes' usage file %1 cannot be read (%2): "
                                              "their counters start again from nothing.")
                                   .arg(m_fileName, f.errorString()),
                               AppTexts::AppTitle);
        return;
    }
    if (std::optional<UsageBook> book = parseUsageFile(f.readAll())) {
        m_counter.setBook(std::move(*book));
        return;
    }
    // Kept for whoever wants to look at it; the next write starts a new one.
    f.close();
    const QString aside = m_fileName + QStringLiteral(".damaged");
    // QFile::rename() does not overwrite, so an earlier damaged copy has to go first; one such
    // copy is kept at most.
    QFile::remove(aside);
    QFile::rename(m_fileName, aside);
    m_station.notices.tell(NoticeSource::CalibrationStore,
                           QStringLiteral("The electrodes' usage file %1 is damaged: it was set "
                                          "aside as %2 and the counters start again from nothing.")
                               .arg(m_fileName, aside),
                           AppTexts::AppTitle);
}

void StationElectrode::follow(CalibrationSession &session)
{
    connect(&session, &CalibrationSession::recorded, this, &StationElectrode::calibrationRecorded);
    // The lambda holds a bare this, so the session must not ask for usage once this object is
    // gone.
    session.setUsageSource([this](const QString &electrode) { return usage(electrode); });
}

std::optional<ElectrodeUsage> StationElectrode::usage(const QString &electrode) const
{
    return m_counter.usage(electrode);
}

std::optional<ElectrodeLife> StationElectrode::life(const QString &electrode) const
{
    const auto it = m_lives.constFind(electrode);
    return it == m_lives.cend() ? std::nullopt : std::optional<ElectrodeLife>(*it);
}

std::optional<QByteArray> StationElectrode::addTo(const std::optional<QByteArray> &payload) const
{
    if (!payload)
        return payload;
    // A payload that does not parse gives an empty name here rather than an error.
    const QString electrode =
        QJsonDocument::fromJson(*payload).object().value(QStringLiteral("electrode")).toString();
    const std::optional<ElectrodeLife> l = life(electrode);
    const std::optional<ElectrodeUsage> u = usage(electrode);
    // A null pointer stands for a part that is not known, so a payload can gain the life, the
    // usage, both or neither.
    return withElectrode(*payload, l ? &*l : nullptr, u ? &*u : nullptr);
}

void StationElectrode::cycleFinished(const CycleReadings &cycle)
{
    // A cycle without a pH counts for nothing, not even towards the time of the next write.
    const std::optional<double> ph = cycle[Quantity::Ph];
    if (!ph)
        return;
    const MeasurementRecord &rec = m_station.record;
    // The temperature of this cycle is preferred; without one, the value held in the record stands
    // in.
    const std::optional<double> celsius =
        cycle[Quantity::PhTemp] ? cycle[Quantity::PhTemp] : std::optional<double>(rec.PhTemp);
    const Clock::Monotonic now = m_station.clock.monotonic();
    m_counter.reading(rec.SerialNumber, now, *ph, celsius);
    // The first reading only starts the interval. If it comes at 0 s, one at 59 s writes nothing
    // and one at 60 s calls write(), which starts the next interval.
    if (!m_lastWrite)
        m_lastWrite = now;
    else if (now - *m_lastWrite >= SyncInterval)
        write();
}

void StationElectrode::calibrationRecorded(const CalibrationRecord &record)
{
    // Counted before write(), so the bytes written already include this calibration.
    m_counter.calibrated(record.electrode);
    write();
    project();
}

void StationElectrode::write()
{
    // Set before the test below, so the interval starts again even when there is nothing to write.
    m_lastWrite = m_station.clock.monotonic();
    if (!m_counter.takeChanged() || m_ended)
        return;
    const QPointer<StationElectrode> self(this);
    // The job works on copies of the file name and the book's bytes, so counting can go on while
    // it writes.
    m_files.post([self, file = m_fileName, bytes = usageFileBytes(m_counter.book())] {
        QString reason;
        const bool ok = QDir().mkpath(QFileInfo(file).absolutePath()) &&
                        DurableAppend::replaceFile(file, bytes, &reason);
        // The result returns to the application's thread, where the guard is tested: if this
        // object has gone meanwhile, the result is dropped.
        QMetaObject::invokeMethod(
            qApp,
            [self, ok, file, reason] {
                if (!self)
                    return;
                // A run of failures is told once: the exchange gives back the old flag, so the
                // second failure finds it true and stays quiet. A success clears it, and a later
                // failure is told again.
                if (ok) {
                    self->m_writeFailureTold = false;
                    emit self->synced();
                } else if (!std::exchange(self->m_writeFailureTold, true)) {
                    self->m_station.notices.tell(
                        NoticeSource::CalibrationStore,
                        QStringLiteral("The electrodes' usage could not be written to %1 (%2); "
                                       "it is counted on and written again each minute.")
                            .arg(file, reason.isEmpty() ? QStringLiteral("no folder") : reason),
                        AppTexts::AppTitle);
                }
            },
            Qt::QueuedConnection);
    });
}

void StationElectrode::project()
{
    if (m_ended)
        return;
    const QPointer<StationElectrode> self(this);
    // The limits are read for each projection and copied into the job, so a changed setting counts
    // from the next one.
    const ElectrodeLimits limits = ElectrodeLimits::load(Settings());
    m_files.post([self, limits] {
        const CalibrationHistory history(CalibrationHistory::defaultFileName());
        QHash<QString, ElectrodeLife> lives = projectElectrodeLives(history.load().records, limits);
        QMetaObject::invokeMethod(
            qApp,
            [self, lives = std::move(lives)] {
                // A projection that finishes after end() is dropped, so changed() is not emitted
                // during shutdown.
                if (!self || self->m_ended)
                    return;
                self->m_lives = lives;
                emit self->changed();
            },
            Qt::QueuedConnection);
    });
}

void StationElectrode::end()
{
    // Makes a second call harmless, such as the destructor's after an explicit end().
    if (m_ended)
        return;
    // The order matters: listening stops first so the counters stand still, the last write is
    // posted while m_ended is still false, as write() posts nothing after that, and the thread is
    // stopped once that job is queued.
    m_station.listeners.remove(this);
    write();
    m_ended = true;
    m_files.stop();
}
