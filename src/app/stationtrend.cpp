// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationtrend.h"

#include "station.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "core/notices.h"
#include "core/workerthread.h"
#include "ui/main/frmmain.h"

#include <QTimer>
#include <cmath>
#include <limits>

// The file keeps the traces in the graph's order.
static_assert(int(Graph::Trace::Ph) == 0 && int(Graph::Trace::Temp) == 1 &&
              int(Graph::Trace::Volts) == 2);

StationTrend::StationTrend(StationCore &station, QObject *parent)
    : QObject(parent), m_station(station), m_batchTimer(new QTimer(this))
{
    m_batchTimer->setObjectName(QStringLiteral("tmrTrendBatch"));
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(BatchDelay);
    connect(m_batchTimer, &QTimer::timeout, this, &StationTrend::flush);
}

StationTrend::~StationTrend()
{
    if (m_heard)
        complete();
    flush();
    if (m_thread)
        m_thread->stop();
}

void StationTrend::start()
{
    if (m_thread)
        return;
    m_startedAt = m_station.clock.now();
    m_worker = new TrendRingWorker(TrendRing::defaultPath());
    connect(m_worker, &TrendRingWorker::opened, this, &StationTrend::opened);
    connect(m_worker, &TrendRingWorker::written, this, &StationTrend::written);
    connect(m_worker, &TrendRingWorker::failed, this, &StationTrend::failed);
    m_thread = std::make_unique<WorkerThread>(QStringLiteral("qev-trend"), m_worker);
    // What the graph would drop on its first point is not handed to it.
    const qint64 since = m_startedAt.toMSecsSinceEpoch() - qint64(Graph::HistorySeconds * 1000);
    m_thread->post([w = m_worker, since] { w->open(since); });
    m_thread->start(QThread::LowPriority);
    flush(); // anything plotted before, after what the file holds
}

void StationTrend::opened(const TrendRestore &restore)
{
    if (!restore.damage.isEmpty())
        m_station.notices.tell(NoticeSource::TrendFile, restore.damage, AppTexts::AppTitle);
    m_restored = true;
    if (restore.ticks == 0) {
        emit restored(0);
        return;
    }
    // The program was not running from the newest tick kept to its start:
    // a gap there, also in the file, so that the next start shows it too.
    const qint64 gapMs = std::max(m_startedAt.toMSecsSinceEpoch(), restore.newestMs + 1);
    TrendTick gap;
    Graph &graph = m_station.window.trendGraph();
    for (std::size_t i = 0; i < restore.traces.size(); ++i) {
        TrendSeries points = restore.traces[i];
        points.push_back({double(gapMs) / 1000.0, std::numeric_limits<double>::quiet_NaN()});
        graph.restore(static_cast<Graph::Trace>(i), points);
        gap.ms[i] = gapMs;
        gap.kind[i] = TrendTick::Kind::Gap;
    }
    m_pending.insert(m_pending.begin(), gap);
    flush();
    emit restored(restore.ticks);
}

void StationTrend::plotted(Graph::Trace trace, const QDateTime &at, double value, bool fresh)
{
    const auto i = static_cast<std::size_t>(trace);
    const unsigned bit = 1u << i;
    // A trace heard twice starts the next tick.
    if (m_heard & bit)
        complete();
    m_heard |= bit;
    m_current.ms[i] = at.toMSecsSinceEpoch();
    // As the graph keeps it: a value that is no number is left out.
    if (!fresh)
        m_current.kind[i] = TrendTick::Kind::Gap;
    else if (std::isfinite(value))
        m_current.kind[i] = TrendTick::Kind::Point;
    else
        m_current.kind[i] = TrendTick::Kind::None;
    m_current.value[i] = m_current.kind[i] == TrendTick::Kind::Point ? float(value) : 0.0f;
    if (m_heard == 0b111)
        complete();
}

void StationTrend::complete()
{
    m_pending.push_back(m_current);
    m_current = {};
    m_heard = 0;
    // Never started: the newest day waits, no more.
    if (!m_thread && m_pending.size() > TrendRing::DefaultCapacity)
        m_pending.erase(m_pending.begin());
    if (m_pending.size() >= BatchTicks)
        flush();
    else if (!m_batchTimer->isActive())
        m_batchTimer->start();
}

void StationTrend::flush()
{
    m_batchTimer->stop();
    if (!m_thread || m_pending.empty())
        return;
    m_thread->post([w = m_worker, batch = std::move(m_pending)] { w->append(batch); });
    m_pending.clear();
}

void StationTrend::failed(const QString &reason)
{
    // Once a run: the disk that refused one batch likely refuses the next.
    if (std::exchange(m_failureTold, true))
        return;
    m_station.notices.tell(NoticeSource::TrendFile, reason, AppTexts::AppTitle);
}
