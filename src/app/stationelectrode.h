// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/electrodelife.h"
#include "calibration/electrodeusage.h"
#include "core/workerthread.h"
#include "measure/readings.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <optional>

struct StationCore;
class CalibrationSession;
struct CalibrationRecord;

// The electrodes' own record for the run: how long each has served and
// what it went through (counted from the readings, kept in the usage file,
// written whole at most each minute off the UI thread, so that a kill loses
// at most that minute), and when each is projected to wear out (from the
// calibration history, read and fitted on the same thread, again after each
// calibration), both added to the calibration published.
class StationElectrode : public QObject, private ReadingListener
{
    Q_OBJECT
public:
    static constexpr std::chrono::minutes SyncInterval{1};

    // fileName: the usage file; empty for the operator's own.
    explicit StationElectrode(StationCore &station, const QString &fileName = {},
                              QObject *parent = nullptr);
    ~StationElectrode() override;

    // The calibrations the session records count, and its windows show
    // the usage kept here.
    void follow(CalibrationSession &session);
    std::optional<ElectrodeUsage> usage(const QString &electrode) const;
    std::optional<ElectrodeLife> life(const QString &electrode) const;
    // The calibration payload with its electrode's life and usage.
    std::optional<QByteArray> addTo(const std::optional<QByteArray> &payload) const;
    QString fileName() const { return m_fileName; }

    // The counters go to the file a last time; the readings are no longer heard.
    void end();

signals:
    // The projection or the calibrations counted changed: publish again.
    void changed();
    // The usage file holds what was counted up to now.
    void synced();

private:
    void readingAccepted(Quantity, double) override {}
    void cycleFinished(const CycleReadings &cycle) override;
    void calibrationRecorded(const CalibrationRecord &record);
    void load();
    void write();
    void project();

    StationCore &m_station;
    QString m_fileName;
    UsageCounter m_counter;
    QHash<QString, ElectrodeLife> m_lives;
    WorkerThread m_files;
    std::optional<Clock::Monotonic> m_lastWrite;
    bool m_writeFailureTold = false;
    bool m_ended = false;
};
