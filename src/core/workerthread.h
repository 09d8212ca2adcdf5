// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <utility>

// A thread of its own for work that must not hold the window: the log
// writer's rows, the publishing worker, the alarm journal, the readers of
// logs and journals. Work is handed to it by queued calls, which run there
// one after the other in the order given, in a worker object that lives on
// the thread (one given, or a bare one of its own).
//
// The UI thread never joins it. stop() asks it to end once what was handed
// on has run and returns at once; so does a worker that ends it itself
// (endOn). An ended thread deletes its worker there and itself here. The
// program's end (after the event loop, among QCoreApplication's post
// routines) waits for every thread not yet ended, each as long as it was
// given: what a writer owes the disk or a publisher the broker gets done.
// Only join() waits where it is called, for work already told to stop (a
// cancelled reader stops at its next piece).
//
// Used from the thread that made it (the UI thread); post() from any.
class WorkerThread
{
public:
    using Duration = std::chrono::milliseconds;
    // How long the program's end waits for a thread, unless told otherwise.
    static constexpr Duration UntilEnded = Duration::max();

    // name: as the system's thread list shows it (at most 15 characters
    // there). worker (may be null) moves to the thread, which owns it from now.
    explicit WorkerThread(const QString &name, QObject *worker = nullptr);
    // Never waits. A thread never started takes its worker with it; a
    // started one goes on to its end unhindered (stop() it first to end it).
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Work handed on before is delivered first, once the thread runs.
    void start(QThread::Priority priority = QThread::InheritPriority);
    bool isStarted() const { return m_started; }
    // Started and not ended yet.
    bool isRunning() const;

    // Runs work on the thread after everything handed on before it. Nothing
    // may be handed on once the thread has ended.
    template <typename Work> void post(Work &&work) const
    {
        QMetaObject::invokeMethod(m_worker, std::forward<Work>(work), Qt::QueuedConnection);
    }

    // Ends the thread once everything handed on so far has run; returns at
    // once. endWithin: how long the program's end waits for it then.
    void stop(Duration endWithin = UntilEnded);
    // For a worker that knows when it is done: the thread ends as soon as
    // the worker emits signal (on its own thread), the program's end waiting
    // endWithin for that.
    template <typename Worker, typename... Args>
    void endOn(void (Worker::*signal)(Args...), Duration endWithin = UntilEnded)
    {
        QObject::connect(static_cast<Worker *>(m_worker), signal, m_thread.data(), &QThread::quit,
                         Qt::DirectConnection);
        setEnding(endWithin);
    }

    // Waits here until everything handed on before has run. For a writer
    // whose caller is owed the outcome (a header written before OK returns).
    void drain();
    // Stops the thread and waits here for its end. Only for work already
    // told to stop, so that the wait is short.
    void join();

    // Called in context's thread once the thread has ended and its worker,
    // with whatever it held, is gone. Nothing is called if context went first.
    void whenEnded(QObject *context, std::function<void()> ended);

    // Null once the thread has gone.
    QThread *thread() const { return m_thread; }
    QObject *worker() const { return m_worker; }

private:
    void setEnding(Duration endWithin);

    QPointer<QThread> m_thread;
    QObject *m_worker;
    bool m_started = false;
    bool m_ending = false; // stop() or endOn() said how it ends
    Duration m_endWithin = UntilEnded;
};
