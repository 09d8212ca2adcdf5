// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor.h"

#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "alarmpayloads.h"
#include "alarms/alarmsources.h"
#include "alarms/alarmstore.h"
#include "core/apptexts.h"
#include "calibration/calibrationexpiry.h"
#include "calibration/calibrationsession.h"
#include "calibration/coefficientstore.h"
#include "calibrationaudit.h"
#include "link/linewatcher.h"
#include "core/notices.h"
#include "link/portlist.h"
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "logging/logger.h"
#include "core/clock.h"
#include "measure/conversions.h"
#include "measure/linestatistics.h"
#include "measure/monitormodel.h"
#include "measure/polling.h"
#include "calibration/calibrationpayload.h"
#include "publish/publisher.h"
#include "publish/publishoptions.h"
#include "publish/topics.h"
#include "settings/settings.h"
#include "ui/alarms/alarmdefinitionswindow.h"
#include "ui/alarms/alarmindicator.h"
#include "ui/alarms/alarmlistwindow.h"
#include "ui/calibration/frmcalkolmira.h"
#include "ui/logging/frmlogkolmira.h"
#include "ui/logging/loggingcommands.h"
#include "ui/main/frmmain.h"
#include "ui/line/commportcommand.h"
#include "ui/line/linewindow.h"
#include "ui/main/plotsaver.h"
#include "ui/common/programicon.h"
#include "ui/publish/publishdialog.h"
#include "ui/publish/publishindicator.h"
#include "ui/review/reviewwindows.h"
#include "ui/common/widgetdialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace {
constexpr int ReadInterval = 1000;   // ms, the polling cycle
constexpr int PlotInterval = 1000;   // ms, one point per trace
constexpr int LineInterval = 60'000; // ms, the line's statistics to the plant

template <typename T, typename Real> T *seamOr(T *given, std::unique_ptr<T> &own)
{
    if (given)
        return given;
    own = std::make_unique<Real>();
    return own.get();
}
} // namespace

Monitor::Monitor(const MonitorSeams &seams)
    : m_comm(seamOr<SerialComm, QtSerialComm>(seams.comm, m_ownComm)),
      m_dialogs(seamOr<OperatorDialogs, WidgetDialogs>(seams.dialogs, m_ownDialogs)),
      m_clock(seamOr<Clock, SystemClock>(seams.clock, m_ownClock)),
      m_boxes(std::make_unique<BoxPresenter>(*m_dialogs)),
      m_immediate(std::make_unique<ImmediatePresenter>()), m_attendedPresenter(m_boxes.get()),
      m_notices(std::make_unique<Notices>(m_boxes.get())),
      m_calNotices(std::make_unique<Notices>(m_boxes.get())),
      m_publishReporter(std::make_unique<NoticeReporter>(*m_notices, NoticeSource::Publishing)),
      m_link(std::make_unique<SerialLink>(*m_comm, *m_notices)),
      m_model(std::make_unique<MonitorModel>(m_record)),
      m_lineStats(std::make_unique<LineStatistics>([this] { return m_clock->now(); })),
      m_watcher(std::make_unique<LineWatcher>(
          *m_link, *m_notices, seams.ports ? seams.ports : PortLister(availableSerialPorts))),
      m_window(std::make_unique<frmMain>(seams.programFolder.isEmpty()
                                             ? QCoreApplication::applicationDirPath()
                                             : seams.programFolder)),
      m_poller(std::make_unique<Poller>(m_record, *m_link, *m_model, *m_notices)),
      m_store(std::make_unique<CoefficientStore>()),
      m_session(std::make_unique<CalibrationSession>(m_record, *m_link, *m_store, *m_model,
                                                     *m_window, *m_calNotices)),
      m_logger(new Logger(*m_model, *m_window, *m_notices, *m_clock, this)),
      m_tmrRd(new QTimer(this)), m_tmrPlot(new QTimer(this)), m_tmrLine(new QTimer(this)),
      m_alarms(std::make_unique<AlarmEngine>(*m_clock)),
      m_alarmSources(std::make_unique<AlarmSources>(*m_alarms, *m_model, *m_notices)),
      m_journalThread(new QThread(this)),
      m_journal(new AlarmJournal(seams.alarmJournalFolder.isEmpty() ? AlarmJournal::defaultFolder()
                                                                    : seams.alarmJournalFolder))
{
    QGuiApplication::setWindowIcon(programIcon());
    // Boxes of our own belong over the main window.
    if (auto *boxes = dynamic_cast<WidgetDialogs *>(m_ownDialogs.get()))
        boxes->setParent(m_window.get());
    m_tmrRd->setObjectName(QStringLiteral("tmrRd"));
    m_tmrRd->setInterval(ReadInterval);
    m_tmrPlot->setObjectName(QStringLiteral("tmrPlot"));
    m_tmrPlot->setInterval(PlotInterval);
    m_tmrLine->setInterval(LineInterval);
    m_poller->setClock(m_clock);
    m_listeners.add(m_alarms.get());
    m_poller->setListener(&m_listeners, m_clock);
    m_journalThread->setObjectName(QStringLiteral("alarm journal"));
    m_journal->moveToThread(m_journalThread);
    connect(m_journalThread, &QThread::finished, m_journal, &QObject::deleteLater);
    m_lineStats->watch(*m_link);
    for (Notices *n : {m_notices.get(), m_calNotices.get()})
        n->setNow([this] { return m_clock->now(); });
    wire();
    m_audit =
        std::make_unique<CalibrationAudit>(*m_session, m_record, *m_store, *m_clock, *m_notices);
    // A calibration that was recorded and has lapsed is an alarm; a station
    // with none recorded yet says so in its status bar only.
    connect(&m_audit->expiry(), &CalibrationExpiry::calibrationDueChanged, this, [this](bool due) {
        m_alarmSources->calibrationDue(due && m_audit->expiry().due().has_value());
    });
    connect(m_audit.get(), &CalibrationAudit::calibrationChanged, this,
            &Monitor::publishCalibration);
}

Monitor::~Monitor()
{
    // The timers stop before the parts their handlers use go away; whatever
    // waits for a reply is cancelled before the line goes.
    m_tmrRd->stop();
    m_tmrPlot->stop();
    m_tmrLine->stop();
    delete m_calWindow;
    delete m_lineWindow;
    delete m_alarmList;
    delete m_alarmDefinitions;
    delete m_logWindow;
    m_logger->close();
    m_commPort = {};
    m_watcher.reset();
    m_session.reset();
    m_poller.reset();
    m_publisher.reset();
    // The journal's rows are owed to the disk: the last few (a small row
    // each, synced) are written before the program goes.
    if (m_journalThread->isRunning()) {
        m_journalThread->quit();
        m_journalThread->wait();
    } else if (!m_journalThread->isFinished()) {
        delete m_journal; // never started: nothing was written
    }
}

QTimer &Monitor::timer(MonitorTimer which)
{
    return which == MonitorTimer::Read ? *m_tmrRd : *m_tmrPlot;
}

void Monitor::setNoticePresenter(NoticePresenter *presenter)
{
    m_attendedPresenter = presenter ? presenter : m_boxes.get();
    if (m_model->mode() == WatchMode::Attended)
        m_notices->setPresenter(m_attendedPresenter);
}

void Monitor::operatorSwitchedMode(bool unattended)
{
    m_model->requestMode(unattended ? WatchMode::Unattended : WatchMode::Attended);
    Settings store;
    store.setValue(SettingKeys::Unattended, unattended);
    if (const std::optional<QString> why = store.save())
        m_dialogs->message(AppTexts::modeSaveFailed(*why), AppTexts::AppTitle);
}

void Monitor::modeInForce(WatchMode mode)
{
    const bool unattended = mode == WatchMode::Unattended;
    m_notices->setPresenter(unattended ? m_immediate.get() : m_attendedPresenter);
    m_watcher->setEnabled(unattended);
    publishMode();
}

void Monitor::publishMode()
{
    if (m_publisher)
        m_publisher->publishStationState(Topics::ModeLevel, m_model->mode() == WatchMode::Unattended
                                                                ? QByteArrayLiteral("unattended")
                                                                : QByteArrayLiteral("attended"));
}

void Monitor::publishAlarms()
{
    if (!m_publisher)
        return;
    const QList<AlarmStatus> all = m_alarms->alarms();
    m_publisher->publishStationState(Topics::AlarmsLevel, AlarmPayloads::activeSetJson(all));
    m_publisher->setAlarmEntities(AlarmPayloads::entities(all));
}

void Monitor::publishLine()
{
    if (m_publisher)
        m_publisher->publishStationState(Topics::LineLevel, m_lineStats->json(m_link->state()));
}

void Monitor::publishCalibration()
{
    if (!m_publisher)
        return;
    if (const std::optional<QByteArray> payload = m_audit->payload())
        m_publisher->publishStationState(CalibrationLevel, *payload);
}

void Monitor::wire()
{
    frmMain *w = m_window.get();
    MonitorModel *model = m_model.get();
    w->bind(*model);
    connect(m_link.get(), &SerialLink::stateChanged, model, &MonitorModel::setLineState);
    connect(m_tmrRd, &QTimer::timeout, this, [this] { m_poller->PollCycle(); });
    connect(m_tmrPlot, &QTimer::timeout, this, &Monitor::PlotTick);
    connect(model, &MonitorModel::plottingChanged, this, [this](bool on) {
        if (on)
            m_tmrPlot->start();
        else
            m_tmrPlot->stop();
    });
    connect(w, &frmMain::plotSwitched, model, &MonitorModel::setPlotting);
    connect(m_session.get(), &CalibrationSession::plottingPaused, model,
            [model] { model->setPlotting(false); });
    connect(w, &frmMain::channelSwitched, this,
            [this](Channel c, bool on) { m_poller->ChannelSwitched(c, on); });
    connect(w, &frmMain::totaliserResetClicked, this, [this] { m_poller->ResetTotaliser(); });
    connect(w, &frmMain::thermistorChosen, model, &MonitorModel::chooseThermistor);
    connect(w, &frmMain::commPortRequested, this, [this] {
        // One box at a time; a second request while the first waits for the
        // line to come free is the same request.
        if (!m_commPort.done())
            return;
        // The operator takes the line in hand: a lost device is no longer
        // looked for.
        m_watcher->stop();
        m_commPort = CommPortCommand(*m_link, *m_dialogs);
        m_commPort.start();
    });
    connect(w, &frmMain::calibrationRequested, this, &Monitor::showCalibration);
    connect(w, &frmMain::logSetupRequested, this, &Monitor::showLogSetup);
    connect(w, &frmMain::savePlotRequested, this, [this] {
        savePlot(m_window->trendGraph(), *m_dialogs,
                 m_logger->isFileOpen() ? m_logger->fileName() : QString());
    });
    m_reviews = new ReviewWindows(*m_dialogs, this);
    connect(w, &frmMain::openLogRequested, m_reviews, &ReviewWindows::askAndOpen);
    connect(w, &frmMain::logStopRequested, this,
            [this] { LoggingCommands(*m_logger, *m_dialogs).stop(); });
    connect(w, &frmMain::exitRequested, this, &Monitor::endProgram);
    connect(w, &frmMain::publishingRequested, this, &Monitor::showPublishing);
    connect(w, &frmMain::unattendedSwitched, this, &Monitor::operatorSwitchedMode);
    connect(w, &frmMain::lineWindowRequested, this, &Monitor::showLineWindow);
    connect(model, &MonitorModel::modeChanged, this, &Monitor::modeInForce);
    connect(m_tmrLine, &QTimer::timeout, this, &Monitor::publishLine);
    connect(m_watcher.get(), &LineWatcher::lost, this, &Monitor::publishLine);
    connect(m_watcher.get(), &LineWatcher::reopened, this, &Monitor::publishLine);
    // Stale values and module faults are judged after the cycle's start
    // told them; delays and shelves run out on the same tick.
    connect(m_tmrRd, &QTimer::timeout, m_alarms.get(), &AlarmEngine::tick);
    connect(m_alarms.get(), &AlarmEngine::transition, this, &Monitor::alarmTransition);
    connect(m_alarms.get(), &AlarmEngine::changed, this, &Monitor::publishAlarms);
    connect(m_alarms.get(), &AlarmEngine::changed, this, &Monitor::showAlarms);
    m_alarmIndicator = new AlarmIndicator(w);
    w->statusBar()->addPermanentWidget(m_alarmIndicator);
    connect(m_alarmIndicator, &AlarmIndicator::clicked, this, &Monitor::showAlarmList);
    connect(w, &frmMain::alarmListRequested, this, &Monitor::showAlarmList);
    connect(w, &frmMain::alarmDefinitionsRequested, this, &Monitor::showAlarmDefinitions);
    AlarmJournal *journal = m_journal;
    AlarmSources *sources = m_alarmSources.get();
    connect(journal, &AlarmJournal::failed, this, [this, sources](const QString &reason) {
        sources->journalFailed(true);
        m_notices->tell(NoticeSource::AlarmJournal,
                        AppTexts::alarmJournalFailed(m_journal->folder(), reason),
                        AppTexts::AppTitle);
    });
    connect(journal, &AlarmJournal::recovered, sources,
            [sources] { sources->journalFailed(false); });
}

void Monitor::setAlarmDefinitionsForRun(const AlarmDefinitions &definitions)
{
    m_alarmsForRun = true;
    m_alarms->setDefinitions(definitions, {}, false);
}

void Monitor::startAlarms()
{
    Settings store;
    if (!m_alarmsForRun) {
        const AlarmLoadResult loaded = loadAlarmDefinitions(store);
        // The store only ever holds what the Alarms window let through; a
        // store edited by hand into something unusable gives the defaults.
        if (loaded.definitions)
            m_alarms->setDefinitions(*loaded.definitions, {}, false);
        else
            qWarning("qev: stored alarms not used: %s", qPrintable(loaded.error));
    }
    m_alarms->restoreHeld(loadHeldAlarms(store));
    m_journalThread->start(QThread::LowPriority);
}

std::optional<QString> Monitor::defineAlarms(const AlarmDefinitions &definitions)
{
    m_alarms->setDefinitions(definitions, loginName());
    if (m_alarmsForRun)
        return std::nullopt;
    Settings store;
    saveAlarmDefinitions(store, definitions);
    return store.save();
}

void Monitor::showAlarms()
{
    AlarmIndicator::Lamp lamp = AlarmIndicator::Lamp::None;
    const QList<AlarmStatus> set = m_alarms->activeSet();
    for (const AlarmStatus &a : set) {
        switch (a.state) {
        case AlarmState::ActiveUnacknowledged:
        case AlarmState::ReturnedUnacknowledged:
            lamp = AlarmIndicator::Lamp::Unanswered;
            break;
        case AlarmState::ActiveAcknowledged:
            lamp = std::max(lamp, AlarmIndicator::Lamp::Active);
            break;
        case AlarmState::Shelved:
        case AlarmState::OutOfService:
            lamp = std::max(lamp, AlarmIndicator::Lamp::Shelved);
            break;
        case AlarmState::Normal:
            break;
        }
    }
    m_alarmIndicator->setState(lamp, int(set.size()));
    for (const QuantitySpec &q : Quantities) {
        if (!q.alarmable)
            continue;
        const std::optional<AlarmPriority> p = m_alarms->quantityAlarm(q.quantity);
        m_window->setReadoutAlarm(q.readout, p ? priorityColor(*p) : QColor());
    }
}

AlarmListWindow *Monitor::alarmList() const
{
    return m_alarmList.data();
}

void Monitor::showAlarmList()
{
    if (!m_alarmList) {
        m_alarmList = new AlarmListWindow(*m_alarms, m_window.get());
        m_alarmList->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_alarmList, &AlarmListWindow::silenceRequested, this, [this] {
            m_silenced = true;
            m_quietTags.clear();
            for (const AlarmStatus &a : m_alarms->activeSet())
                m_quietTags << a.tag;
        });
    }
    m_alarmList->show();
    m_alarmList->raise();
}

void Monitor::showAlarmDefinitions()
{
    if (!m_alarmDefinitions) {
        m_alarmDefinitions = new AlarmDefinitionsWindow(
            m_alarms->definitions(), [this](const AlarmDefinitions &d) { return defineAlarms(d); },
            m_window.get());
        m_alarmDefinitions->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_alarmDefinitions->show();
    m_alarmDefinitions->raise();
    m_alarmDefinitions->activateWindow();
}

void Monitor::alarmTransition(const AlarmTransition &transition)
{
    if (transition.event == AlarmEvent::Raised) {
        // The bell once for each new alarm; after Silence, not for those
        // that were already in alarm then (a chattering one stays quiet).
        if (!m_silenced || !m_quietTags.contains(transition.tag)) {
            m_silenced = false;
            if (m_bell)
                m_bell();
            else
                QApplication::beep();
        }
        // An operator at the screen sees a high-priority alarm at once; the
        // list comes up beside the window, never a box that holds anything.
        if (transition.priority == AlarmPriority::High && m_model->mode() == WatchMode::Attended)
            showAlarmList();
    }
    AlarmJournal *journal = m_journal;
    QMetaObject::invokeMethod(
        journal, [journal, transition] { journal->append(transition); }, Qt::QueuedConnection);
    if (m_publisher)
        m_publisher->publishAlarmEvent(transition.at, AlarmPayloads::eventJson(transition));
    switch (transition.event) {
    case AlarmEvent::Shelved:
    case AlarmEvent::Unshelved:
    case AlarmEvent::OutOfService:
    case AlarmEvent::BackInService: {
        // Set aside across a restart: kept with the settings as it changes.
        Settings store;
        saveHeldAlarms(store, m_alarms->held());
        if (const std::optional<QString> why = store.save())
            qWarning("qev: alarms set aside not stored: %s", qPrintable(*why));
        break;
    }
    default:
        break;
    }
}

void Monitor::start()
{
    // The mode holds from the first cycle on.
    const bool unattended =
        m_unattendedForRun || Settings().value(SettingKeys::Unattended).toBool();
    if (unattended) {
        m_model->requestMode(WatchMode::Unattended);
        m_model->applyRequestedMode();
    }
    startAlarms();
    m_window->show();
    if (const std::optional<QString> setAside = Settings::takeSetAside())
        m_notices->tell(NoticeSource::CalibrationStore, *setAside, AppTexts::AppTitle);
    // Unattended, a device that is not there yet is waited for: the watcher
    // sees the line closed.
    m_link->OpenPort();
    SetStartupCalibration(m_record, *m_store);
    m_audit->start(m_window->statusBar());
    m_model->chooseThermistor(0);
    m_window->load(m_clock->now());
    m_tmrRd->start();
    m_tmrLine->start();
}

void Monitor::showCalibration()
{
    // Shown already: only brought forward, its load does not run again.
    if (m_calWindow) {
        m_calWindow->bringForward();
        return;
    }
    m_calWindow = new frmCalKolmira(*m_session, *m_dialogs);
    m_calWindow->show();
}

void Monitor::showLogSetup()
{
    // Created by the first Setup; hidden by OK and shown again as it was;
    // destroyed by its close box, after which Setup creates it anew.
    if (!m_logWindow)
        m_logWindow = new FrmLogKolmira(*m_logger, *m_dialogs);
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void Monitor::PlotTick()
{
    // Each point is stamped when it is added; a value that is not fresh
    // (unattended mode) is a gap rather than a flat line.
    const auto plot = [this](Graph::Trace trace, Quantity quantity, double value) {
        if (m_model->fresh(quantity))
            m_window->plotPoint(trace, m_clock->now(), value);
        else
            m_window->plotGap(trace, m_clock->now());
    };
    plot(Graph::Trace::Volts, Quantity::PhMillivolts, m_record.PhVolts);
    plot(Graph::Trace::Temp, Quantity::PhTemp, m_record.PhTemp);
    plot(Graph::Trace::Ph, Quantity::Ph, m_record.PhValue);
}

void Monitor::showLineWindow()
{
    if (!m_lineWindow) {
        m_lineWindow = new LineWindow(
            *m_lineStats, [this] { return m_link->state(); },
            [this](Module module) { return m_model->moduleFault(module); });
        m_lineWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_lineWindow->show();
    m_lineWindow->raise();
    m_lineWindow->activateWindow();
}

void Monitor::endProgram()
{
    m_logger->close();
    // The broker gets its flush time to take what is queued; the rest waits
    // on disk for the next run.
    if (m_publisher && !m_publisher->isFinished()) {
        connect(m_publisher.get(), &Publisher::finished, this, &Monitor::exitRequested,
                Qt::UniqueConnection);
        m_publisher->finish();
        return;
    }
    emit exitRequested();
}

void Monitor::startPublishing(const PublishOptions &options, bool fromCommandLine)
{
    m_publishFromCommandLine = fromCommandLine;
    if (m_publisher) {
        m_listeners.remove(m_publisher.get());
        m_publisher.reset(); // finishes on its own thread; this returns at once
    }
    m_publisher = std::make_unique<Publisher>(options, m_publishReporter.get());
    m_listeners.add(m_publisher.get());
    connect(m_publisher.get(), &Publisher::statusChanged, m_alarmSources.get(),
            &AlarmSources::publishStatusChanged);
    if (!m_publishIndicator) {
        m_publishIndicator = new PublishIndicator(m_window.get());
        m_window->statusBar()->addPermanentWidget(m_publishIndicator);
        connect(m_publishIndicator, &PublishIndicator::clicked, this, &Monitor::showPublishing);
    }
    m_publishIndicator->show();
    connect(m_publisher.get(), &Publisher::statusChanged, m_publishIndicator,
            &PublishIndicator::setStatus);
    m_publishIndicator->setStatus(m_publisher->status());
    m_publisher->start();
    publishMode();
    publishLine();
    m_session->setStation(options.station);
    publishCalibration();
    publishAlarms();
}

void Monitor::startPublishingFromSettings()
{
    const PublishSettings settings = PublishSettings::load(Settings());
    if (settings.broker.isEmpty())
        return;
    const PublishOptionsResult result =
        publishOptionsFrom(settings, QProcessEnvironment::systemEnvironment());
    if (!result.options) {
        // Nobody may be at the screen to answer a box: the notices decide.
        m_notices->tell(NoticeSource::Publishing, result.error, AppTexts::AppTitle);
        return;
    }
    startPublishing(*result.options, false);
}

void Monitor::showPublishing()
{
    PublishDialog dialog(PublishSettings::load(Settings()), m_window.get());
    if (m_publisher) {
        dialog.setStatus(m_publisher->status());
        connect(m_publisher.get(), &Publisher::statusChanged, &dialog, &PublishDialog::setStatus);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    Settings store;
    dialog.settings().save(store);
    if (const std::optional<QString> why = store.save())
        m_dialogs->message(AppTexts::publishingSaveFailed(*why), AppTexts::AppTitle);
    // Options given on the command line hold for the run.
    if (m_publishFromCommandLine)
        return;
    if (dialog.settings().broker.isEmpty()) {
        if (m_publisher) {
            m_listeners.remove(m_publisher.get());
            m_publisher.reset();
            if (m_publishIndicator)
                m_publishIndicator->hide();
        }
        return;
    }
    startPublishingFromSettings();
}
