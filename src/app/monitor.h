// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/measurementrecord.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class Clock;
class CoefficientStore;
class FrmLogKolmira;
class Logger;
class frmCalKolmira;
class OperatorDialogs;
class Poller;
class QTimer;
class ReviewWindows;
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
};

// The whole program, put together once: the record, the port and the link,
// the dialogs, the clock, the polling cycle, the timers and the windows. The
// app, the picture tools, the benchmarks and the tests all build it here.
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
    SerialComm &comm() { return *m_comm; }
    OperatorDialogs &dialogs() { return *m_dialogs; }
    Clock &clock() { return *m_clock; }
    SerialLink &link() { return *m_link; }
    Poller &poller() { return *m_poller; }
    Logger &logger() { return *m_logger; }
    frmMain &window() { return *m_window; }
    ReviewWindows &reviews() { return *m_reviews; }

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

    MeasurementRecord m_record;
    std::unique_ptr<SerialComm> m_ownComm;
    std::unique_ptr<OperatorDialogs> m_ownDialogs;
    std::unique_ptr<Clock> m_ownClock;
    SerialComm *m_comm;
    OperatorDialogs *m_dialogs;
    Clock *m_clock;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<Poller> m_poller;
    std::unique_ptr<CoefficientStore> m_store;
    QPointer<frmCalKolmira> m_calWindow;
    Logger *m_logger;
    QPointer<FrmLogKolmira> m_logWindow;
    QTimer *m_tmrRd;
    QTimer *m_tmrPlot;
    ReviewWindows *m_reviews = nullptr;
};
