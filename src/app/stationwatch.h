// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/task.h"
#include "link/portlist.h"
#include "measure/monitormodel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

struct StationCore;
class LineStatistics;
class LineWatcher;
class LineWindow;
class NoticePresenter;
class QTimer;

// Watching the line: attended or unattended (switched by the operator and
// stored, or given for the run), who answers the notices in each mode, the
// watcher that finds a lost device again, the line's statistics and their
// window, and the operator's Comm Port command.
class StationWatch : public QObject
{
    Q_OBJECT
public:
    // ports: the serial ports the system lists, with their USB adapters.
    StationWatch(StationCore &station, PortLister ports, QObject *parent = nullptr);
    ~StationWatch() override;

    LineStatistics &lineStatistics() { return *m_lineStats; }
    LineWatcher &lineWatcher() { return *m_watcher; }
    // Who answers the notices in attended mode; the boxes unless set.
    void setNoticePresenter(NoticePresenter *presenter);
    void setUnattendedForRun() { m_unattendedForRun = true; }
    // The mode the run starts in holds from the first cycle on.
    void applyStartMode();
    void modeInForce(WatchMode mode);
    // The line's statistics as the plant reads them.
    QByteArray lineJson() const;

    // The line timer starts / stops.
    void start();
    void stop();
    void closeWindow();
    // What waits for the line is cancelled before the line goes.
    void endCommPort();
    void endWatcher();

signals:
    // Time to tell the plant how the line is: each minute, and as a device
    // is lost or found again.
    void lineReportDue();

private:
    void operatorSwitchedMode(bool unattended);
    void commPortRequested();
    void showLineWindow();

    StationCore &m_station;
    NoticePresenter *m_attendedPresenter;
    std::unique_ptr<LineStatistics> m_lineStats;
    std::unique_ptr<LineWatcher> m_watcher;
    QTimer *m_timer;
    QPointer<LineWindow> m_window;
    Task<void> m_commPort;
    bool m_unattendedForRun = false;
};
