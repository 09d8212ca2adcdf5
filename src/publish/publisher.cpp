// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <utility>

QString PublishStatus::text() const
{
    QString s;
    switch (state) {
    case State::Off:
        return QStringLiteral("Publishing off");
    case State::Connecting:
        s = QStringLiteral("Connecting to %1").arg(broker);
        break;
    case State::Connected:
        s = QStringLiteral("Connected to %1").arg(broker);
        break;
    case State::Reconnecting:
        s = QStringLiteral("Reconnecting to %1 in %2 s (%3)").arg(broker).arg(retryInS).arg(reason);
        break;
    case State::Finished:
        s = QStringLiteral("Stopped publishing to %1").arg(broker);
        break;
    }
    s += QStringLiteral(", %1 queued").arg(queued);
    if (dropped > 0)
        s += QStringLiteral(", %1 dropped").arg(dropped);
    if (unqueued > 0)
        s += QStringLiteral(", %1 sent unqueued").arg(unqueued);
    return s;
}

namespace {

// The publishers' threads not yet ended, by the queue folder they hold, and
// the publishers waiting for one of them to let go of it. UI thread only.
struct EndingThreads
{
    QHash<QString, QThread *> byFolder;
    QHash<QString, QList<QPointer<Publisher>>> waiting;
};

EndingThreads &endingThreads()
{
    static EndingThreads e;
    return e;
}

} // namespace

Publisher::Publisher(const PublishOptions &options, MessageReporter *problems,
                     const PublishWorker::Tuning &tuning, QObject *parent)
    : QObject(parent), m_options(options), m_problems(problems),
      m_worker(new PublishWorker(options, tuning)), m_thread(QStringLiteral("publish"), m_worker)
{
    qRegisterMetaType<PublishStatus>();
    // The program's end gives a publisher let go of its flush time and a
    // little: beyond, it is held in a name lookup over TLS, and whatever is
    // not acknowledged is on disk already.
    m_thread.endOn(&PublishWorker::finished, FlushTime + std::chrono::milliseconds(1000));
    connect(m_worker, &PublishWorker::statusChanged, this, [this](const PublishStatus &s) {
        if (s == m_status)
            return;
        m_status = s;
        emit statusChanged(m_status);
    });
    connect(m_worker, &PublishWorker::problem, this, &Publisher::onProblem);
    connect(m_worker, &PublishWorker::commandReceived, this,
            [this](const QByteArray &topic, const QByteArray &payload) {
                if (!m_finishing)
                    emit commandReceived(QString::fromUtf8(topic), payload);
            });
    connect(m_worker, &PublishWorker::finished, this, [this] {
        m_finished = true;
        emit finished();
    });
    m_status.broker = options.brokerText();
}

Publisher::~Publisher()
{
    // A thread never launched goes with its worker (see WorkerThread); a
    // launched one ends on its own once finished, and nothing here waits.
    if (m_launched && !m_finishing)
        finish();
}

bool Publisher::holdsFolder(const QString &folder)
{
    return endingThreads().byFolder.contains(folder);
}

void Publisher::start()
{
    if (m_started)
        return;
    m_started = true;
    // Handed on before the thread runs, delivered first once it does.
    PublishWorker *w = m_worker;
    m_thread.post([w] { w->start(); });
    launch();
}

void Publisher::launch()
{
    EndingThreads &e = endingThreads();
    const QString folder = m_options.queueFolder;
    if (e.byFolder.contains(folder)) {
        // The last publisher on this folder is still finishing with it.
        e.waiting[folder].append(this);
        return;
    }
    m_launched = true;
    QThread *thread = m_thread.thread();
    e.byFolder.insert(folder, thread);
    // Whether or not this publisher still exists: once the worker has gone,
    // and with it the queue it held, the next publisher on the folder starts.
    m_thread.whenEnded(QCoreApplication::instance(), [thread, folder] {
        EndingThreads &ending = endingThreads();
        if (ending.byFolder.value(folder) == thread)
            ending.byFolder.remove(folder);
        const auto waiting = ending.waiting.take(folder);
        for (const QPointer<Publisher> &p : waiting) {
            if (p)
                p->launch();
        }
    });
    m_thread.start();
}

void Publisher::readingAccepted(Quantity quantity, double value)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    m_thread.post([w, quantity, value] { w->reading(quantity, value); });
}

void Publisher::cycleFinished(const CycleReadings &cycle)
{
    // A cycle that accepted nothing (every channel off, every module silent)
    // has no state to tell; the status topic says whether the station lives.
    if (!m_started || m_finishing || cycle.empty())
        return;
    PublishWorker *w = m_worker;
    m_thread.post([w, cycle] { w->cycle(cycle); });
}

void Publisher::publishStationState(const QString &level, const QByteArray &payload)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    m_thread.post([w, level, payload] { w->stationState(level, payload); });
}

void Publisher::publishAlarmEvent(const QDateTime &at, const QByteArray &json)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    const qint64 ms = at.toMSecsSinceEpoch();
    m_thread.post([w, ms, json] { w->alarmEvent(ms, json); });
}

void Publisher::publishNote(const QDateTime &at, const QByteArray &json)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    const qint64 ms = at.toMSecsSinceEpoch();
    m_thread.post([w, ms, json] { w->noteEvent(ms, json); });
}

void Publisher::setAlarmEntities(const QList<Topics::AlarmEntity> &alarms)
{
    // Once finishing, the worker may be gone with its thread. Before the
    // start the entities wait in the queue for it.
    if (m_finishing)
        return;
    PublishWorker *w = m_worker;
    m_thread.post([w, alarms] { w->setAlarmEntities(alarms); });
}

void Publisher::publishCommandResult(const QByteArray &json)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    m_thread.post([w, json] { w->commandResult(json); });
}

void Publisher::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    if (!m_started) {
        m_finished = true;
        emit finished();
        return;
    }
    PublishWorker *w = m_worker;
    m_thread.post([w] { w->finish(static_cast<int>(FlushTime.count())); });
}

void Publisher::onProblem(PublishWorker::Problem kind, const QString &text)
{
    if (m_told.contains(kind))
        return;
    m_told.insert(kind);
    emit problem(text);
    if (m_problems)
        m_problems->message(text, AppTexts::AppTitle);
}
