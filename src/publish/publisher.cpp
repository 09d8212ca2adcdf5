// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

// The worker threads not yet ended, and the publishers waiting for one of
// them to let go of its queue folder. UI thread only.
struct EndingThreads
{
    QHash<QString, QThread *> byFolder;
    QHash<QString, QList<QPointer<Publisher>>> waiting;
    QList<QPointer<QThread>> all;
};

EndingThreads &endingThreads()
{
    static EndingThreads e;
    return e;
}

// The program's end: whatever is still finishing gets its flush time, so no
// thread runs on into the freed statics.
void waitForEndingThreads()
{
    const auto all = std::exchange(endingThreads().all, {});
    for (const QPointer<QThread> &t : all) {
        if (!t)
            continue;
        if (!t->wait(QDeadlineTimer(Publisher::FlushTime + std::chrono::milliseconds(1000)))) {
            // Held in a name lookup over TLS; whatever is not acknowledged
            // is on disk already.
            qWarning("publishing did not end in time");
            continue;
        }
        delete t.data();
    }
}

} // namespace

Publisher::Publisher(const PublishOptions &options, MessageReporter *problems,
                     const PublishWorker::Tuning &tuning, QObject *parent)
    : QObject(parent), m_options(options), m_problems(problems), m_thread(new QThread),
      m_worker(new PublishWorker(options, tuning))
{
    qRegisterMetaType<PublishStatus>();
    m_thread->setObjectName(QStringLiteral("publish"));
    m_worker->moveToThread(m_thread);
    // Both on the worker's own thread, so they need no event loop here.
    connect(m_worker, &PublishWorker::finished, m_thread, &QThread::quit, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater, Qt::DirectConnection);
    connect(m_worker, &PublishWorker::statusChanged, this, [this](const PublishStatus &s) {
        if (s == m_status)
            return;
        m_status = s;
        emit statusChanged(m_status);
    });
    connect(m_worker, &PublishWorker::problem, this, &Publisher::onProblem);
    connect(m_worker, &PublishWorker::finished, this, [this] {
        m_finished = true;
        emit finished();
    });
    m_status.broker = options.brokerText();
}

Publisher::~Publisher()
{
    if (!m_launched) {
        // The thread never ran: nothing to wait for.
        delete m_worker;
        delete m_thread.data();
        return;
    }
    if (!m_finishing)
        finish();
    // The thread deletes itself when it ends (see launch()); nothing here waits.
}

void Publisher::start()
{
    if (m_started)
        return;
    m_started = true;
    // Queued before the thread runs, delivered first once it does.
    QMetaObject::invokeMethod(m_worker, &PublishWorker::start, Qt::QueuedConnection);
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
    QThread *thread = m_thread;
    e.byFolder.insert(folder, thread);
    e.all.append(thread);
    static bool hooked = false;
    if (!std::exchange(hooked, true))
        qAddPostRoutine(waitForEndingThreads);
    // Both queued here, on the UI thread, whether or not this publisher still
    // exists. The worker goes after its thread has finished, and with it
    // the queue it held.
    QCoreApplication *app = QCoreApplication::instance();
    connect(thread, &QThread::finished, app, [thread] {
        endingThreads().all.removeAll(thread);
        thread->deleteLater();
    });
    connect(m_worker, &QObject::destroyed, app, [thread, folder] {
        EndingThreads &ending = endingThreads();
        if (ending.byFolder.value(folder) == thread)
            ending.byFolder.remove(folder);
        const auto waiting = ending.waiting.take(folder);
        for (const QPointer<Publisher> &p : waiting) {
            if (p)
                p->launch();
        }
    });
    thread->start();
}

void Publisher::readingAccepted(Quantity quantity, double value)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [w, quantity, value] { w->reading(quantity, value); }, Qt::QueuedConnection);
}

void Publisher::cycleFinished(const CycleReadings &cycle)
{
    // A cycle that accepted nothing (every channel off, every module silent)
    // has no state to tell; the status topic says whether the station lives.
    if (!m_started || m_finishing || cycle.empty())
        return;
    PublishWorker *w = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [w, cycle] { w->cycle(cycle); }, Qt::QueuedConnection);
}

void Publisher::publishStationState(const QString &level, const QByteArray &payload)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [w, level, payload] { w->stationState(level, payload); }, Qt::QueuedConnection);
}

void Publisher::publishAlarmEvent(const QDateTime &at, const QByteArray &json)
{
    if (!m_started || m_finishing)
        return;
    PublishWorker *w = m_worker;
    const qint64 ms = at.toMSecsSinceEpoch();
    QMetaObject::invokeMethod(
        m_worker, [w, ms, json] { w->alarmEvent(ms, json); }, Qt::QueuedConnection);
}

void Publisher::setAlarmEntities(const QList<Topics::AlarmEntity> &alarms)
{
    PublishWorker *w = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [w, alarms] { w->setAlarmEntities(alarms); }, Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(
        m_worker, [w] { w->finish(static_cast<int>(FlushTime.count())); }, Qt::QueuedConnection);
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
