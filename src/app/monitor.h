// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/portlist.h"
#include "core/task.h"
#include "measure/measurementrecord.h"
#include "measure/monitormodel.h"
#include "measure/readings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CalibrationAudit;
class AlarmEngine;
class AlarmJournal;
class AlarmSources;
struct AlarmDefinitions;
struct AlarmTransition;
class CalibrationSession;
class ImmediatePresenter;
class LineStatistics;
class LineWatcher;
class LineWindow;
class Clock;
class CoefficientStore;
class FrmLogKolmira;
class Logger;
class frmCalKolmira;
class MessageReporter;
class MonitorModel;
class NoticePresenter;
class Notices;
class OperatorDialogs;
class Poller;
class QThread;
class QTimer;
class ReadingListener;
class ReviewWindows;
class Publisher;
class PublishIndicator;
class AlarmIndicator;
class AlarmListWindow;
class AlarmDefinitionsWindow;
struct PublishOptions;
class SerialComm;
class SerialLink;
class frmMain;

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

// The whole program, put together once: the record and the model, the port
// and the link, the notices and who presents them, the dialogs, the clock,
// the polling cycle, the calibration session, the logger, the timers and the
// windows. The app, the picture tools, the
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
    // Who answers the model's notices in attended mode; a box over the main
    // window unless set. In unattended mode they are acknowledged at once.
    void setNoticePresenter(NoticePresenter *presenter);
    Notices &notices() { return *m_notices; }
    // This run watches unattended whatever mode is stored (--unattended);
    // before start().
    void setUnattendedForRun() { m_unattendedForRun = true; }
    LineStatistics &lineStatistics() { return *m_lineStats; }
    LineWatcher &lineWatcher() { return *m_watcher; }
    SerialComm &comm() { return *m_comm; }
    OperatorDialogs &dialogs() { return *m_dialogs; }
    SerialLink &link() { return *m_link; }
    Poller &poller() { return *m_poller; }
    Logger &logger() { return *m_logger; }
    CalibrationSession &calibration() { return *m_session; }
    // The calibration history, its check and when the electrode falls due.
    CalibrationAudit &calibrationAudit() { return *m_audit; }
    frmMain &window() { return *m_window; }
    QTimer &timer(MonitorTimer which);
    ReviewWindows &reviews() { return *m_reviews; }

    // Publishing to an MQTT broker: from the command line (kept for the run;
    // the Publishing dialog then only stores its settings), or, without
    // one, from the operator's stored settings when they name a broker.
    void startPublishing(const PublishOptions &options, bool fromCommandLine);
    void startPublishingFromSettings();
    Publisher *publisher() const { return m_publisher.get(); }

    // The alarms: their states, definitions and the operator's actions.
    AlarmEngine &alarms() { return *m_alarms; }
    AlarmSources &alarmSources() { return *m_alarmSources; }
    // This run's definitions (--alarms) instead of the stored ones; before
    // start(). The Alarms window then edits this run's set only.
    void setAlarmDefinitionsForRun(const AlarmDefinitions &definitions);
    // Puts definitions in force and stores them (unless given for the run);
    // why not, when they could not be stored.
    std::optional<QString> defineAlarms(const AlarmDefinitions &definitions);
    // What sounds for a new alarm: the system bell unless set.
    void setBell(std::function<void()> bell) { m_bell = std::move(bell); }
    AlarmIndicator &alarmIndicator() { return *m_alarmIndicator; }
    // The alarm list, shown (modeless) or brought forward.
    void showAlarmList();
    AlarmListWindow *alarmList() const;

    // One tick of the plot timer: the record's pH volts, temperature and pH
    // on the trend.
    void PlotTick();

signals:
    // The operator asked to end the program. The log file is closed by then.
    void exitRequested();

private:
    void wire();
    void showCalibration();
    void showLogSetup();
    void showPublishing();
    void showLineWindow();
    void operatorSwitchedMode(bool unattended);
    void modeInForce(WatchMode mode);
    void publishMode();
    void publishLine();
    void publishCalibration();
    void publishAlarms();
    void endProgram();
    void alarmTransition(const AlarmTransition &transition);
    void showAlarms();
    void showAlarmDefinitions();
    void startAlarms();

    MeasurementRecord m_record;
    std::unique_ptr<SerialComm> m_ownComm;
    std::unique_ptr<OperatorDialogs> m_ownDialogs;
    std::unique_ptr<Clock> m_ownClock;
    SerialComm *m_comm;
    OperatorDialogs *m_dialogs;
    Clock *m_clock;
    std::unique_ptr<NoticePresenter> m_boxes;
    std::unique_ptr<ImmediatePresenter> m_immediate;
    NoticePresenter *m_attendedPresenter;
    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<Notices> m_calNotices;
    std::unique_ptr<MessageReporter> m_publishReporter;
    // Everything below that may wait for the line is destroyed before it.
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<MonitorModel> m_model;
    std::unique_ptr<LineStatistics> m_lineStats;
    std::unique_ptr<LineWatcher> m_watcher;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<Poller> m_poller;
    std::unique_ptr<CoefficientStore> m_store;
    std::unique_ptr<CalibrationSession> m_session;
    std::unique_ptr<CalibrationAudit> m_audit;
    QPointer<frmCalKolmira> m_calWindow;
    Logger *m_logger;
    QPointer<FrmLogKolmira> m_logWindow;
    QPointer<LineWindow> m_lineWindow;
    bool m_unattendedForRun = false;
    QTimer *m_tmrRd;
    QTimer *m_tmrPlot;
    QTimer *m_tmrLine;
    Task<void> m_commPort;
    ReviewWindows *m_reviews = nullptr;
    std::unique_ptr<Publisher> m_publisher;
    PublishIndicator *m_publishIndicator = nullptr;
    bool m_publishFromCommandLine = false;
    // Alarms hear readings before publishing does.
    ReadingFanOut m_listeners;
    std::unique_ptr<AlarmEngine> m_alarms;
    std::unique_ptr<AlarmSources> m_alarmSources;
    QThread *m_journalThread = nullptr;
    AlarmJournal *m_journal = nullptr; // lives on m_journalThread
    bool m_alarmsForRun = false;
    AlarmIndicator *m_alarmIndicator = nullptr;
    QPointer<AlarmListWindow> m_alarmList;
    QPointer<AlarmDefinitionsWindow> m_alarmDefinitions;
    std::function<void()> m_bell;
    // Silenced: the bell stays quiet for these, until one not among them comes.
    bool m_silenced = false;
    QStringList m_quietTags;
};
