// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workerthread.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct StationCore;
namespace Topics {
struct AlarmEntity;
}
struct AlarmDefinitions;
enum class AlarmPriority;
struct AlarmStatus;
struct AlarmTransition;
class AlarmDefinitionsWindow;
class AlarmEngine;
class AlarmIndicator;
class AlarmJournal;
class AlarmListWindow;
class AlarmSources;
class FrozenSensors;

// The alarms: the engine that judges the readings and the operator's
// actions, what else raises them (stale values, module faults, the line,
// the journal, publishing, the calibration falling due), the journal on its
// own thread, the lamp in the status bar and the readouts' colours, the
// alarm list and the definitions window, the bell and Silence, and the
// alarms set aside, kept across a restart.
class StationAlarms : public QObject
{
    Q_OBJECT
public:
    // journalFolder: where the journal goes; empty for the operator's own.
    StationAlarms(StationCore &station, const QString &journalFolder, QObject *parent = nullptr);
    ~StationAlarms() override;

    AlarmEngine &engine() { return *m_engine; }
    AlarmSources &sources() { return *m_sources; }
    FrozenSensors &frozen() { return *m_frozen; }
    AlarmIndicator &indicator() { return *m_indicator; }
    AlarmListWindow *list() const;
    void showList();

    // This run's definitions instead of the stored ones; before start().
    void setDefinitionsForRun(const AlarmDefinitions &definitions);
    // Puts definitions in force and stores them (unless given for the run);
    // why not, when they could not be stored.
    std::optional<QString> define(const AlarmDefinitions &definitions);
    // What sounds for a new alarm: the system bell unless set.
    void setBell(std::function<void()> bell) { m_bell = std::move(bell); }
    // Whether the horn sounds for a new alarm of the priority: the bell then
    // leaves it to the horn.
    void setHornCovers(std::function<bool(AlarmPriority)> covers)
    {
        m_hornCovers = std::move(covers);
    }

    // Start-up: the stored definitions and what was set aside, and the
    // journal's thread.
    void start();
    void closeWindows();
    // The journal's last rows written and its thread gone.
    void endJournal();

    // One tick of the read timer, after the cycle's start: stale values and
    // module faults are judged; delays and shelves run out.
    void tick();
    void calibrationLapsed(bool lapsed);
    void publishingQueueChanged(qint64 dropped, bool emptiedWhileConnected);

    // The alarms as publishing shows them: the active set's message and
    // each alarm's entity.
    std::pair<QByteArray, QList<Topics::AlarmEntity>> published() const;

signals:
    // The alarms changed: before the lamp shows it.
    void changed();
    void eventToPublish(const QDateTime &at, const QByteArray &json);
    // The operator pressed Silence in the alarm list.
    void silenced();
    // One alarm changed state, with where it stands now (for whoever tells people).
    void alarmTransition(const AlarmTransition &transition, const AlarmStatus &status);

private:
    void transition(const AlarmTransition &transition);
    void showLamp();
    void showDefinitions();

    StationCore &m_station;
    std::unique_ptr<AlarmEngine> m_engine;
    std::unique_ptr<AlarmSources> m_sources;
    std::unique_ptr<FrozenSensors> m_frozen;
    AlarmJournal *m_journal; // lives on m_journalThread
    WorkerThread m_journalThread;
    AlarmIndicator *m_indicator;
    QPointer<AlarmListWindow> m_list;
    QPointer<AlarmDefinitionsWindow> m_definitions;
    bool m_forRun = false;
    std::function<void()> m_bell;
    std::function<bool(AlarmPriority)> m_hornCovers;
    // Silenced: the bell stays quiet for these, until one not among them comes.
    bool m_silenced = false;
    QStringList m_quietTags;
    // Stored groups left out at the start, until a set is stored over them.
    QStringList m_storedFaults;
};
