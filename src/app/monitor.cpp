// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "core/notices.h"
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "logging/logger.h"
#include "measure/monitormodel.h"
#include "measure/polling.h"
#include "settings/settings.h"
#include "ui/common/programicon.h"
#include "ui/common/widgetdialogs.h"
#include "ui/main/frmmain.h"
#include "ui/review/logreviews.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>

namespace {
using namespace std::chrono_literals;
constexpr std::chrono::milliseconds ReadInterval = 1s; // the polling cycle
constexpr std::chrono::milliseconds PlotInterval = 1s; // one point per trace

// Fills one seam. A given object is returned as it is and own stays null, so it remains the
// caller's and must outlive the Monitor. Otherwise a Real is made and own keeps it. The m_own...
// members are declared before the pointers set from here, because own has to be constructed
// already when this assigns to it.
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
      m_notices(std::make_unique<Notices>(m_boxes.get())),
      m_link(std::make_unique<SerialLink>(*m_comm, *m_notices)),
      m_model(std::make_unique<MonitorModel>(m_record)),
      m_window(std::make_unique<frmMain>(seams.programFolder.isEmpty()
                                             ? QCoreApplication::applicationDirPath()
                                             : seams.programFolder)),
      m_poller(std::make_unique<Poller>(m_record, *m_link, *m_model, *m_notices)),
      m_station{m_record,   *m_model, *m_link,    *m_poller, m_listeners,
                *m_notices, *m_boxes, *m_dialogs, *m_clock,  *m_window},
      m_tmrRd(new QTimer(this)), m_tmrPlot(new QTimer(this))
{
    QGuiApplication::setWindowIcon(programIcon());
    // Boxes of our own belong over the main window.
    if (auto *boxes = dynamic_cast<WidgetDialogs *>(m_ownDialogs.get()))
        boxes->setParent(m_window.get());
    m_tmrRd->setObjectName(QStringLiteral("tmrRd"));
    m_tmrRd->setInterval(ReadInterval);
    m_tmrPlot->setObjectName(QStringLiteral("tmrPlot"));
    m_tmrPlot->setInterval(PlotInterval);
    m_poller->setClock(m_clock);
    m_poller->setListener(&m_listeners, m_clock);
    m_notices->setNow([this] { return m_clock->now(); });

    // The capabilities. The watch hears the line change before the model
    // does; the alarm sources hear the model before the window shows it.
    m_watch = std::make_unique<StationWatch>(m_station, seams.ports, this);
    m_calibration = std::make_unique<StationCalibration>(m_station, this);
    m_logging = std::make_unique<StationLogging>(m_station, this);
    m_alarms = std::make_unique<StationAlarms>(m_station, seams.alarmJournalFolder, this);
    m_publishing = std::make_unique<StationPublishing>(m_station, this);
    m_horn = std::make_unique<StationHorn>(m_station, m_alarms->engine(), this);
    m_report = std::make_unique<StationReport>(m_station, m_alarms->engine(), m_logging->logger(),
                                               seams.alarmJournalFolder, this);
    m_trend = std::make_unique<StationTrend>(m_station, this);
    m_commands = std::make_unique<StationCommands>(m_station, m_alarms->engine(), this);
    m_electrode = std::make_unique<StationElectrode>(m_station, QString(), this);
    m_electrode->follow(m_calibration->session());
    m_notes = std::make_unique<StationNotes>(m_station, QString(), this);
    m_notifications = std::make_unique<StationNotifications>(m_station, QString(), this);
    m_fleet = std::make_unique<StationFleet>(m_station, this);

    // The station's own wiring: the window shows the model, the timers run
    // the cycle and the trend.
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
    connect(w, &frmMain::channelSwitched, this,
            [this](Channel c, bool on) { m_poller->ChannelSwitched(c, on); });
    connect(w, &frmMain::totaliserResetClicked, this, [this] { m_poller->ResetTotaliser(); });
    connect(w, &frmMain::thermistorChosen, model, &MonitorModel::chooseThermistor);
    m_reviews = new LogReviews(*m_dialogs, this);
    connect(w, &frmMain::openLogRequested, m_reviews, &LogReviews::askAndOpen);
    connect(w, &frmMain::exitRequested, this, &Monitor::endProgram);

    // The links between the capabilities. Stale values and module faults
    // are judged after the cycle's start told them; delays and shelves run
    // out on the same tick.
    StationAlarms *alarms = m_alarms.get();
    StationCalibration *calibration = m_calibration.get();
    StationPublishing *publishing = m_publishing.get();
    StationWatch *watch = m_watch.get();
    connect(m_tmrRd, &QTimer::timeout, alarms, &StationAlarms::tick);
    // A new mode: the window shows it, then the watch and publishing act on it.
    connect(model, &MonitorModel::modeChanged, watch, &StationWatch::modeInForce);
    connect(model, &MonitorModel::modeChanged, publishing, &StationPublishing::publishMode);
    connect(watch, &StationWatch::lineReportDue, publishing, &StationPublishing::publishLine);
    connect(alarms, &StationAlarms::changed, publishing, &StationPublishing::publishAlarms);
    connect(alarms, &StationAlarms::eventToPublish, publishing,
            &StationPublishing::publishAlarmEvent);
    connect(calibration, &StationCalibration::lapsedChanged, alarms,
            &StationAlarms::calibrationLapsed);
    m_notifications->setLogStopped([this] { return m_logging->logger().isRetrying(); });
    connect(alarms, &StationAlarms::alarmTransition, m_notifications.get(),
            &StationNotifications::alarmTransition);
    connect(calibration, &StationCalibration::lapsedChanged, m_notifications.get(),
            &StationNotifications::calibrationLapsed);
    connect(m_report.get(), &StationReport::reportReady, m_notifications.get(),
            &StationNotifications::sendReport);
    connect(calibration, &StationCalibration::calibrationChanged, publishing,
            &StationPublishing::publishCalibration);
    connect(publishing, &StationPublishing::queueChanged, alarms,
            &StationAlarms::publishingQueueChanged);
    publishing->setStateSources({
        .line = [watch] { return watch->lineJson(); },
        .calibration = [calibration,
                        e = m_electrode.get()] { return e->addTo(calibration->payload()); },
        .alarms = [alarms] { return alarms->published(); },
        .named = [calibration](const QString &station) { calibration->setStation(station); },
    });
    connect(publishing, &StationPublishing::finished, this, &Monitor::exitRequested);
    connect(publishing, &StationPublishing::commandReceived, m_commands.get(),
            &StationCommands::take);
    connect(m_commands.get(), &StationCommands::resultToPublish, publishing,
            &StationPublishing::publishCommandResult);
    connect(alarms, &StationAlarms::silenced, m_horn.get(), &StationHorn::silence);
    alarms->setHornCovers([this](AlarmPriority p) { return m_horn->covers(p); });
    m_report->setCalibration([calibration] { return calibration->payload(); });
    connect(this, &Monitor::plotted, m_trend.get(), &StationTrend::plotted);
    connect(m_electrode.get(), &StationElectrode::changed, publishing,
            &StationPublishing::publishCalibration);
    connect(m_notes.get(), &StationNotes::noteToPublish, publishing,
            &StationPublishing::publishNote);
}

Monitor::~Monitor()
{
    // The timers stop before the parts their handlers use go away; whatever
    // waits for a reply is cancelled before the line goes.
    m_tmrRd->stop();
    m_tmrPlot->stop();
    m_watch->stop();
    m_calibration->closeWindow();
    m_watch->closeWindow();
    m_alarms->closeWindows();
    m_notes->closeWindow();
    m_fleet->closeWindow();
    m_logging->closeWindow();
    m_logging->close();
    m_watch->endCommPort();
    m_watch->endWatcher();
    m_calibration->endSession();
    m_poller.reset();
    m_publishing->end();
    m_notifications->end();
    m_alarms->endJournal();
    m_report->end();
    m_electrode->end();
    m_notes->end();
}

QTimer &Monitor::timer(MonitorTimer which)
{
    return which == MonitorTimer::Read ? *m_tmrRd : *m_tmrPlot;
}

void Monitor::start()
{
    m_watch->applyStartMode();
    m_alarms->start();
    m_trend->start();
    m_window->show();
    if (const std::optional<QString> setAside = Settings::takeSetAside())
        m_notices->tell(NoticeSource::Settings, *setAside, AppTexts::AppTitle);
    // Unattended, a device that is not there yet is waited for: the watcher
    // sees the line closed.
    m_link->OpenPort();
    m_calibration->start();
    m_notes->start();
    m_model->chooseThermistor(0);
    m_window->load(m_clock->now());
    m_tmrRd->start();
    m_watch->start();
}

void Monitor::PlotTick()
{
    // Each point is stamped when it is added; a value that is not fresh
    // (unattended mode) is a gap rather than a flat line.
    const auto plot = [this](Graph::Trace trace, Quantity quantity, double value) {
        const QDateTime at = m_clock->now();
        const bool fresh = m_model->fresh(quantity);
        fresh ? m_window->plotPoint(trace, at, value) : m_window->plotGap(trace, at);
        emit plotted(trace, at, value, fresh);
    };
    plot(Graph::Trace::Volts, Quantity::PhMillivolts, m_record.PhVolts);
    plot(Graph::Trace::Temp, Quantity::PhTemp, m_record.PhTemp);
    plot(Graph::Trace::Ph, Quantity::Ph, m_record.PhValue);
}

void Monitor::endProgram()
{
    m_logging->close();
    // The broker gets its flush time to take what is queued; the rest waits
    // on disk for the next run.
    if (!m_publishing->finish())
        emit exitRequested();
}
