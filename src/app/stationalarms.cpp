// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationalarms.h"

#include "station.h"

#include "alarmpayloads.h"
#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "alarms/alarmsources.h"
#include "alarms/alarmstore.h"
#include "alarms/frozensensors.h"
#include "core/apptexts.h"
#include "core/clock.h"
#include "core/notices.h"
#include "core/workerthread.h"
#include "measure/monitormodel.h"
#include "measure/readings.h"
#include "settings/settings.h"
#include "ui/alarms/alarmdefinitionswindow.h"
#include "ui/alarms/alarmindicator.h"
#include "ui/alarms/alarmlistwindow.h"
#include "ui/main/frmmain.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

namespace {
QString storedAlarmsLeftOut(const QStringList &faults)
{
    return QStringLiteral("Stored alarms left out, the others are in force (Station > Alarms... "
                          "shows them):\n%1")
        .arg(faults.join(u'\n'));
}
} // namespace

StationAlarms::StationAlarms(StationCore &station, const QString &journalFolder, QObject *parent)
    : QObject(parent), m_station(station), m_engine(std::make_unique<AlarmEngine>(station.clock)),
      m_sources(std::make_unique<AlarmSources>(*m_engine, station.model, station.notices)),
      m_frozen(std::make_unique<FrozenSensors>(*m_engine, station.model, station.clock)),
      m_journal(new AlarmJournal(journalFolder.isEmpty() ? AlarmJournal::defaultFolder()
                                                         : journalFolder)),
      m_journalThread(QStringLiteral("alarm journal"), m_journal)
{
    station.listeners.add(m_engine.get());
    station.listeners.add(m_frozen.get());
    connect(m_engine.get(), &AlarmEngine::transition, this, &StationAlarms::transition);
    // What waits for the operator or is set aside outlives a restart: kept
    // with the settings as it changes.
    connect(m_engine.get(), &AlarmEngine::heldChanged, this, [this] {
        Settings store;
        saveHeldAlarms(store, m_engine->held());
        if (const std::optional<QString> why = store.save())
            qWarning("qev: alarms kept across a restart not stored: %s", qPrintable(*why));
    });
    connect(m_engine.get(), &AlarmEngine::changed, this, &StationAlarms::changed);
    connect(m_engine.get(), &AlarmEngine::changed, this, &StationAlarms::showLamp);
    frmMain *w = &station.window;
    m_indicator = new AlarmIndicator(w);
    w->statusBar()->addPermanentWidget(m_indicator);
    connect(m_indicator, &AlarmIndicator::clicked, this, &StationAlarms::showList);
    connect(w, &frmMain::alarmListRequested, this, &StationAlarms::showList);
    connect(w, &frmMain::alarmDefinitionsRequested, this, &StationAlarms::showDefinitions);
    AlarmSources *sources = m_sources.get();
    connect(m_journal, &AlarmJournal::failed, this, [this, sources](const QString &reason) {
        sources->journalFailed(true);
        m_station.notices.tell(NoticeSource::AlarmJournal,
                               AppTexts::alarmJournalFailed(m_journal->folder(), reason),
                               AppTexts::AppTitle);
    });
    connect(m_journal, &AlarmJournal::recovered, sources,
            [sources] { sources->journalFailed(false); });
}

StationAlarms::~StationAlarms() = default;

void StationAlarms::setDefinitionsForRun(const AlarmDefinitions &definitions)
{
    m_forRun = true;
    m_engine->setDefinitions(definitions, {}, false);
}

void StationAlarms::start()
{
    Settings store;
    if (!m_forRun) {
        // The store only ever holds what the Alarms window let through; a
        // group edited by hand into something unusable costs only its own
        // alarm, and is told once, after the window is up.
        const StoredAlarms stored = loadStoredAlarmDefinitions(store);
        m_engine->setDefinitions(stored.definitions, {}, false);
        m_storedFaults = stored.faults;
        if (!m_storedFaults.isEmpty()) {
            QTimer::singleShot(0, this, [this, faults = m_storedFaults] {
                m_station.notices.tell(NoticeSource::Settings, storedAlarmsLeftOut(faults),
                                       AppTexts::AppTitle);
            });
        }
    }
    m_engine->setChatterLimits(loadChatterLimits(store));
    m_frozen->load(store);
    m_engine->restoreHeld(loadHeldAlarms(store));
    m_journalThread.start(QThread::LowPriority);
}

std::optional<QString> StationAlarms::define(const AlarmDefinitions &definitions)
{
    m_engine->setDefinitions(definitions, loginName());
    if (m_forRun)
        return std::nullopt;
    Settings store;
    saveAlarmDefinitions(store, definitions);
    std::optional<QString> why = store.save();
    if (!why)
        m_storedFaults.clear(); // stored over
    return why;
}

void StationAlarms::showLamp()
{
    m_indicator->showActiveSet(m_engine->activeSet());
    for (const QuantitySpec &q : Quantities) {
        if (!q.alarmable)
            continue;
        const std::optional<AlarmPriority> p = m_engine->quantityAlarm(q.quantity);
        m_station.window.setReadoutAlarm(q.readout, p ? priorityColor(*p) : QColor());
    }
}

AlarmListWindow *StationAlarms::list() const
{
    return m_list.data();
}

void StationAlarms::showList()
{
    if (!m_list) {
        m_list = new AlarmListWindow(*m_engine, &m_station.window);
        m_list->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_list, &AlarmListWindow::silenceRequested, this, [this] {
            m_silenced = true;
            m_quietTags.clear();
            for (const AlarmStatus &a : m_engine->activeSet())
                m_quietTags << a.tag;
            emit silenced();
        });
    }
    m_list->showBeside(m_station.window, m_station.window.operatorArea());
}

void StationAlarms::showDefinitions()
{
    if (!m_definitions) {
        m_definitions = new AlarmDefinitionsWindow(
            m_engine->definitions(), [this](const AlarmDefinitions &d) { return define(d); },
            &m_station.window);
        m_definitions->setAttribute(Qt::WA_DeleteOnClose);
        m_definitions->showStoredFaults(m_storedFaults);
    }
    m_definitions->show();
    m_definitions->raise();
    m_definitions->activateWindow();
}

void StationAlarms::transition(const AlarmTransition &transition)
{
    if (transition.event == AlarmEvent::Raised) {
        // The bell once for each new alarm; after Silence, not for those
        // that were already in alarm then (a chattering one stays quiet).
        if (!m_silenced || !m_quietTags.contains(transition.tag)) {
            m_silenced = false;
            // What the horn sounds for (at once, and again) is left to it.
            if (!m_hornCovers || !m_hornCovers(transition.priority)) {
                if (m_bell)
                    m_bell();
                else
                    QApplication::beep();
            }
        }
        // An operator at the screen sees a high-priority alarm at once; the
        // list comes up beside the window, never a box that holds anything.
        if (transition.priority == AlarmPriority::High &&
            m_station.model.mode() == WatchMode::Attended)
            showList();
    }
    AlarmJournal *journal = m_journal;
    m_journalThread.post([journal, transition] { journal->append(transition); });
    emit eventToPublish(transition.at, AlarmPayloads::eventJson(transition));
    if (const std::optional<AlarmStatus> status = m_engine->status(transition.tag))
        emit alarmTransition(transition, *status);
}

void StationAlarms::closeWindows()
{
    delete m_list;
    delete m_definitions;
}

void StationAlarms::endJournal()
{
    // The journal's rows are owed to the disk: the last few (a small row
    // each, synced) are written on its thread after this returns, and the
    // program's end waits for them.
    m_journalThread.stop();
}

void StationAlarms::tick()
{
    m_frozen->tick();
    m_engine->tick();
}

void StationAlarms::calibrationLapsed(bool lapsed)
{
    m_sources->calibrationDue(lapsed);
}

void StationAlarms::publishingQueueChanged(qint64 dropped, bool emptiedWhileConnected)
{
    m_sources->publishingQueueChanged(dropped, emptiedWhileConnected);
}

std::pair<QByteArray, QList<Topics::AlarmEntity>> StationAlarms::published() const
{
    const QList<AlarmStatus> all = m_engine->alarms();
    return {AlarmPayloads::activeSetJson(all), AlarmPayloads::entities(all)};
}
