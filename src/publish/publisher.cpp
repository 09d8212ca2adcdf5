// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "apptexts.h"
#include "link/operatordialogs.h"

#include <QThread>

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

Publisher::Publisher(const PublishOptions &options, MessageReporter *dialogs,
                     const PublishWorker::Tuning &tuning, QObject *parent)
    : QObject(parent), m_options(options), m_dialogs(dialogs), m_thread(new QThread),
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
    if (m_started && !m_finishing)
        finish();
    if (!m_thread->isRunning() && !m_started) {
        delete m_worker;
        delete m_thread;
        return;
    }
    if (!m_thread->wait(QDeadlineTimer(FlushTime + std::chrono::milliseconds(1000)))) {
        // Held in a name lookup over TLS; the program is ending anyway, and
        // whatever is not acknowledged is on disk already.
        qWarning("publishing did not end in time");
        return;
    }
    delete m_thread;
}

void Publisher::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, &PublishWorker::start, Qt::QueuedConnection);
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
    if (m_dialogs)
        m_dialogs->message(text, AppTexts::AppTitle);
}
