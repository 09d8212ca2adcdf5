// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/portlist.h"
#include "measure/measurementrecord.h"
#include "measure/readings.h"
#include "station.h"
#include "stationalarms.h"
#include "stationcalibration.h"
#include "stationcommands.h"
#include "stationelectrode.h"
#include "stationfleet.h"
#include "stationhorn.h"
#include "stationlogging.h"
#include "stationnotes.h"
#include "stationnotifications.h"
#include "stationpublishing.h"
#include "stationreport.h"
#include "stationtrend.h"
#include "stationwatch.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class NoticePresenter;
class QTimer;
class LogReviews;
class SerialComm;

// The seams the program is built over. Whatever is left null is the real
// thing: the serial port, modal boxes over the main window, the system clock.
struct MonitorSeams
{
    SerialComm *comm = nullptr;
    OperatorDialogs *dialogs = nullptr;
    Clock *clock = nullptr;
    // Where icons/ lies; empty means the program's own folder.
    QString programFolder;
    // The serial ports the system lists, with their USB adapters: what finds
    // a lost adapter again under another name.
    PortLister ports;
    // Where the alarm journal goes; empty means $XDG_DATA_HOME/qev/alarms.
    QString alarmJournalFolder;
};

// The program's own timers, for whoever must hold or look at them.
enum class MonitorTimer
{
    Read, // tmrRd, the polling cycle
    Plot, // tmrPlot, one point per trace
};

// The whole program, put together once: the station (the record, the model,
// the link, the poller, the notices, the dialogs, the clock, the main
// window), the polling and plotting timers, the log review windows, and one
// part per capability: the watch, calibration, logging, alarms and
// publishing, linked to each other here. The app, the picture tools, the
// benchmarks and the tests all build it here.
class Monitor : public QObject
{
    Q_OBJECT
public:
    explicit Monitor(const MonitorSeams &seams = {});
    ~Monitor() override;

    // Shows the main window and runs the program's start-up: the port opens,
    // the record gets its start-up values, the window its start-up state, and
    // the read timer starts.
    void start();

    MeasurementRecord &record() { return m_record; }
    MonitorModel &model() { return *m_model; }
    SerialComm &comm() { return *m_comm; }
    OperatorDialogs &dialogs() { return *m_dialogs; }
    Notices &notices() { return *m_notices; }
    SerialLink &link() { return *m_link; }
    Poller &poller() { return *m_poller; }
    frmMain &window() { return *m_window; }
    QTimer &timer(MonitorTimer which);
    LogReviews &reviews() { return *m_reviews; }

    // Who answers the model's notices in attended mode; a box over the main
    // window unless set. In unattended mode they are acknowledged at once.
    void setNoticePresenter(NoticePresenter *presenter) { m_watch->setNoticePresenter(presenter); }
    // This run watches unattended whatever mode is stored (--unattended);
    // before start().
    void setUnattendedForRun() { m_watch->setUnattendedForRun(); }
    LineStatistics &lineStatistics() { return m_watch->lineStatistics(); }
    LineWatcher &lineWatcher() { return m_watch->lineWatcher(); }
    Logger &logger() { return m_logging->logger(); }
    CalibrationSession &calibration() { return m_calibration->session(); }
    // The calibration history, when the electrode falls due, the one in use.
    CalibrationRecords &calibrationRecords() { return m_calibration->records(); }
    // Each electrode's usage and projected life.
    StationElectrode &electrode() { return *m_electrode; }

    // Publishing to an MQTT broker: from the options given for the run (the
    // command line), or, without them, from the operator's stored settings.
    void startPublishing(const std::optional<PublishOptions> &forRun)
    {
        m_publishing->startForRun(forRun);
    }
    void startPublishing(const PublishOptions &options, bool fromCommandLine)
    {
        m_publishing->start(options, fromCommandLine);
    }
    Publisher *publisher() const { return m_publishing->publisher(); }
    StationNotes &notes() { return *m_notes; }
    // Telling people by e-mail and push (the settings, or --notify FILE).
    StationNotifications &notifications() { return *m_notifications; }
    StationFleet &fleet() const { return *m_fleet; }

    // The alarms: their states, definitions and the operator's actions.
    AlarmEngine &alarms() { return m_alarms->engine(); }
    AlarmSources &alarmSources() { return m_alarms->sources(); }
    // This run's definitions (--alarms) instead of the stored ones; before
    // start(). The Alarms window then edits this run's set only.
    void setAlarmDefinitionsForRun(const AlarmDefinitions &definitions)
    {
        m_alarms->setDefinitionsForRun(definitions);
    }
    std::optional<QString> defineAlarms(const AlarmDefinitions &definitions)
    {
        return m_alarms->define(definitions);
    }
    // This run takes alarm commands from a fleet window (--accept-commands).
    void acceptCommandsForRun() { m_commands->acceptForRun(); }
    StationCommands &commands() { return *m_commands; }
    void setBell(std::function<void()> bell) { m_alarms->setBell(std::move(bell)); }
    AlarmIndicator &alarmIndicator() { return m_alarms->indicator(); }
    // The alarm list, shown (modeless) or brought forward.
    void showAlarmList() { m_alarms->showList(); }
    AlarmListWindow *alarmList() const { return m_alarms->list(); }
    // The horn while an alarm waits for acknowledgement, and the reports.
    StationHorn &horn() { return *m_horn; }
    StationReport &report() { return *m_report; }
    // The trend kept over a restart.
    StationTrend &trend() { return *m_trend; }

    // One tick of the plot timer: the record's pH volts, temperature and pH
    // on the trend.
    void PlotTick();

signals:
    // The operator asked to end the program. The log file is closed by then.
    void exitRequested();
    // The plot tick gave a trace a point (fresh) or a gap (not fresh).
    void plotted(Graph::Trace trace, const QDateTime &at, double value, bool fresh);

private:
    void endProgram();

    MeasurementRecord m_record;
    std::unique_ptr<SerialComm> m_ownComm;
    std::unique_ptr<OperatorDialogs> m_ownDialogs;
    std::unique_ptr<Clock> m_ownClock;
    SerialComm *m_comm;
    OperatorDialogs *m_dialogs;
    Clock *m_clock;
    std::unique_ptr<NoticePresenter> m_boxes;
    std::unique_ptr<Notices> m_notices;
    // Everything below that may wait for the line is destroyed before it.
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<MonitorModel> m_model;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<Poller> m_poller;
    // Alarms hear readings before publishing does.
    ReadingFanOut m_listeners;
    StationCore m_station;
    QTimer *m_tmrRd;
    QTimer *m_tmrPlot;
    LogReviews *m_reviews;
    std::unique_ptr<StationWatch> m_watch;
    std::unique_ptr<StationCalibration> m_calibration;
    std::unique_ptr<StationLogging> m_logging;
    std::unique_ptr<StationAlarms> m_alarms;
    std::unique_ptr<StationPublishing> m_publishing;
    std::unique_ptr<StationCommands> m_commands;
    std::unique_ptr<StationHorn> m_horn;
    std::unique_ptr<StationReport> m_report;
    std::unique_ptr<StationTrend> m_trend;
    std::unique_ptr<StationElectrode> m_electrode;
    std::unique_ptr<StationNotes> m_notes;
    std::unique_ptr<StationNotifications> m_notifications;
    std::unique_ptr<StationFleet> m_fleet;
};
