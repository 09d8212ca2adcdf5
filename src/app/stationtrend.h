// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trend/trendring.h"
#include "ui/main/graph.h"

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <memory>
#include <vector>

struct StationCore;
class QTimer;
class WorkerThread;

// The trend kept over a restart: every point the graph is given goes, a few
// seconds' worth at a time, to a ring file written on a thread of its own;
// at start the graph gets back the day the file keeps, with a gap for the
// time the program was not running. A damaged file is set aside and told.
class StationTrend : public QObject
{
    Q_OBJECT
public:
    // A batch: this many ticks, or whatever is waiting this long after its
    // first tick. A program killed loses at most the batch it was gathering.
    static constexpr std::size_t BatchTicks = 5;
    static constexpr std::chrono::milliseconds BatchDelay{5000};

    explicit StationTrend(StationCore &station, QObject *parent = nullptr);
    // What is gathered goes to the file; the writer ends on its own.
    ~StationTrend() override;

    // Opens the ring file ($XDG_DATA_HOME/qev/trend.ring as the environment
    // has it now) and hands the day it keeps to the graph once read.
    void start();
    // The graph was given a point (fresh) or a gap (not fresh) at the tick.
    void plotted(Graph::Trace trace, const QDateTime &at, double value, bool fresh);
    // Hands what is gathered to the writer now.
    void flush();

    bool isRestored() const { return m_restored; }

signals:
    // The graph has what the file kept: this many ticks.
    void restored(std::size_t ticks);
    // Every tick up to total is on the disk.
    void written(quint64 total);

private:
    void opened(const TrendRestore &restore);
    void failed(const QString &reason);
    void complete();

    StationCore &m_station;
    std::unique_ptr<WorkerThread> m_thread;
    TrendRingWorker *m_worker = nullptr;
    QTimer *m_batchTimer;
    TrendTick m_current;
    unsigned m_heard = 0; // a bit per trace of m_current
    std::vector<TrendTick> m_pending;
    QDateTime m_startedAt;
    bool m_restored = false;
    bool m_failureTold = false;
};
