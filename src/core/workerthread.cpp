// SPDX-License-Identifier: GPL-3.0-or-later
#include "workerthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <future>
#include <mutex>
#include <vector>

namespace {

// The threads started and not yet gone, for the program's end to wait for.
struct Started
{
    QPointer<QThread> thread;
    WorkerThread::Duration endWithin;
    bool ending; // asked to end, or ends by itself
};

struct Registry
{
    std::mutex mutex;
    std::vector<Started> threads;
    bool hooked = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

void forget(const QThread *thread)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    std::erase_if(r.threads,
                  [thread](const Started &s) { return !s.thread || s.thread == thread; });
}

// Whatever has not ended yet gets the time it was given, so that no thread
// runs on into the freed statics and nothing it owes the disk or a peer is cut.
void waitAtProgramEnd()
{
    std::vector<Started> threads;
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        threads = std::exchange(r.threads, {});
    }
    for (const Started &s : threads) {
        QThread *t = s.thread;
        if (!t)
            continue;
        if (!s.ending)
            t->quit();
        const QDeadlineTimer deadline = s.endWithin == WorkerThread::UntilEnded
                                            ? QDeadlineTimer(QDeadlineTimer::Forever)
                                            : QDeadlineTimer(s.endWithin);
        if (!t->wait(deadline)) {
            // Held in a call that does not return (a name lookup over TLS);
            // whatever it holds is on disk already.
            qWarning("%s did not end in time", qPrintable(t->objectName()));
            continue;
        }
        delete t;
    }
}

} // namespace

WorkerThread::WorkerThread(const QString &name, QObject *worker)
    : m_thread(new QThread), m_worker(worker ? worker : new QObject)
{
    m_thread->setObjectName(name);
    m_worker->moveToThread(m_thread);
    // On the thread itself as it ends, so it needs no event loop here: the
    // worker goes there, and with it what it held (a file, a queue folder).
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater,
                     Qt::DirectConnection);
}

WorkerThread::~WorkerThread()
{
    if (!m_started) {
        // Never ran: nothing to wait for.
        delete m_worker;
        delete m_thread.data();
    }
    // A started thread deletes itself when it ends; nothing here waits.
}

void WorkerThread::start(QThread::Priority priority)
{
    if (m_started)
        return;
    m_started = true;
    QThread *thread = m_thread;
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        r.threads.push_back({thread, m_endWithin, m_ending});
        if (!std::exchange(r.hooked, true))
            qAddPostRoutine(waitAtProgramEnd);
    }
    // Queued to the application, on the UI thread, whether or not this
    // handle still exists.
    const QPointer<QThread> ended(thread);
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [ended] {
        forget(ended);
        if (ended)
            ended->deleteLater();
    });
    thread->start(priority);
}

bool WorkerThread::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void WorkerThread::setEnding(Duration endWithin)
{
    m_ending = true;
    m_endWithin = endWithin;
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    for (Started &s : r.threads) {
        if (s.thread == m_thread) {
            s.ending = true;
            s.endWithin = endWithin;
        }
    }
}

void WorkerThread::stop(Duration endWithin)
{
    if (m_ending || !m_thread)
        return;
    setEnding(endWithin);
    // A queued call like any other, so everything handed on before runs
    // first, and a thread not started yet ends as soon as it has.
    post([] { QThread::currentThread()->quit(); });
}

void WorkerThread::drain()
{
    if (!isRunning() || m_ending)
        return;
    Q_ASSERT(QThread::currentThread() != m_thread);
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    post([&done] { done.set_value(); });
    ran.wait();
}

void WorkerThread::join()
{
    if (!m_started)
        return;
    stop();
    QThread *thread = m_thread;
    if (!thread)
        return;
    thread->wait();
    forget(thread);
    delete thread;
}

void WorkerThread::whenEnded(QObject *context, std::function<void()> ended)
{
    QObject::connect(
        m_worker, &QObject::destroyed, context, [ended = std::move(ended)] { ended(); },
        Qt::QueuedConnection);
}
