// SPDX-License-Identifier: GPL-3.0-or-later
// The thread of its own that writers, the publisher and the readers run on:
// work in the order given, an end the UI thread never waits for, a join only
// where it is asked for.
#include "core/workerthread.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <future>
#include <mutex>

namespace {

// Says when it is gone, and on which thread that happened.
class Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(std::atomic<QThread *> *diedOn = nullptr) : m_diedOn(diedOn) {}
    ~Worker() override
    {
        if (m_diedOn)
            m_diedOn->store(QThread::currentThread());
    }
signals:
    void done();

private:
    std::atomic<QThread *> *m_diedOn;
};

} // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT
private slots:
    void workRunsThereInTheOrderGiven();
    void stopReturnsWhileWorkRunsAndTheThreadGoesByItself();
    void drainReturnsOnceEverythingHandedOnHasRun();
    void joinWaitsForTheEnd();
    void aWorkerCanEndItsThread();
    void neverStartedTakesItsWorkerAndRunsNothing();
};

void TestWorkerThread::workRunsThereInTheOrderGiven()
{
    std::atomic<QThread *> diedOn{nullptr};
    auto *worker = new Worker(&diedOn);
    WorkerThread thread(QStringLiteral("qev-test"), worker);
    std::mutex mutex;
    QList<int> order;
    QList<QThread *> ranOn;
    // Handed on before the start, and after it: all in one order.
    for (int i = 0; i < 3; ++i)
        thread.post([&, i] {
            const std::lock_guard lock(mutex);
            order << i;
            ranOn << QThread::currentThread();
        });
    bool ended = false;
    thread.whenEnded(this, [&] { ended = true; });
    thread.start();
    QThread *running = thread.thread();
    for (int i = 3; i < 200; ++i)
        thread.post([&, i] {
            const std::lock_guard lock(mutex);
            order << i;
            ranOn << QThread::currentThread();
        });
    thread.stop();
    QTRY_VERIFY(ended);
    QList<int> expected;
    for (int i = 0; i < 200; ++i)
        expected << i;
    QCOMPARE(order, expected);
    QVERIFY(ranOn.count(running) == ranOn.size());
    QVERIFY(running != QThread::currentThread());
    // The worker went on its own thread, before the end was told.
    QCOMPARE(diedOn.load(), running);
}

void TestWorkerThread::stopReturnsWhileWorkRunsAndTheThreadGoesByItself()
{
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<bool> finished{false};
    QPointer<QThread> running;
    {
        WorkerThread thread(QStringLiteral("qev-test"));
        thread.start();
        running = thread.thread();
        thread.post([open, &finished] {
            open.wait();
            finished = true;
        });
        thread.stop();
        // Neither stop() nor the handle going waited for the work.
    }
    QVERIFY(!finished);
    QVERIFY(running);
    QVERIFY(running->isRunning());
    gate.set_value();
    QTRY_VERIFY(!running);
    QVERIFY(finished);
}

void TestWorkerThread::drainReturnsOnceEverythingHandedOnHasRun()
{
    WorkerThread thread(QStringLiteral("qev-test"));
    thread.start();
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i)
        thread.post([&ran] {
            QThread::usleep(200);
            ++ran;
        });
    thread.drain();
    QCOMPARE(ran.load(), 50);
    thread.stop();
}

void TestWorkerThread::joinWaitsForTheEnd()
{
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
    std::atomic<bool> left{false};
    auto thread = std::make_unique<WorkerThread>(QStringLiteral("qev-test"));
    thread->post([&] {
        running = true;
        while (!cancel)
            QThread::usleep(100);
        QThread::msleep(20); // the last piece, after the cancel was seen
        left = true;
    });
    thread->start();
    QTRY_VERIFY(running);
    const QPointer<QThread> t = thread->thread();
    cancel = true;
    thread->join();
    QVERIFY(left);
    QVERIFY(!t);
    QVERIFY(!thread->thread());
}

void TestWorkerThread::aWorkerCanEndItsThread()
{
    std::atomic<QThread *> diedOn{nullptr};
    auto *worker = new Worker(&diedOn);
    WorkerThread thread(QStringLiteral("qev-test"), worker);
    thread.endOn(&Worker::done);
    thread.start();
    const QPointer<QThread> running = thread.thread();
    // Work that comes after the signal does not keep the thread.
    thread.post([worker] { emit worker->done(); });
    QTRY_VERIFY(!running);
    QVERIFY(diedOn.load());
}

void TestWorkerThread::neverStartedTakesItsWorkerAndRunsNothing()
{
    bool ran = false;
    QPointer<Worker> worker = new Worker;
    QPointer<QThread> t;
    bool ended = false;
    {
        WorkerThread thread(QStringLiteral("qev-test"), worker);
        t = thread.thread();
        thread.post([&ran] { ran = true; });
        thread.whenEnded(this, [&ended] { ended = true; });
    }
    QVERIFY(!worker);
    QVERIFY(!t);
    QTRY_VERIFY(ended);
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_workerthread.moc"
