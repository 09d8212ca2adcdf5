// SPDX-License-Identifier: GPL-3.0-or-later
// The queue state messages wait in while the broker is away: real files in a
// temporary folder, reopened as the next run would; handed out in order and
// acknowledged in any; the folder one program at a time has, synced on every
// append, and refused where it cannot be made or written.
#include "publish/diskqueue.h"
#include "queuerecords.h"
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

class TestDiskQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void inOrderAcrossSegmentsAndRuns();
    void acknowledgedStayGoneUnacknowledgedComeBack();
    void outOfOrderAcknowledgements();
    void folderThatCannotBeMade();
    void everyAppendIsSynced();
    void oneProgramAtATime();
    void readOnlyFolderCannotBeUsed_data();
    void readOnlyFolderCannotBeUsed();
};

void TestDiskQueue::inOrderAcrossSegmentsAndRuns()
{
    QTemporaryDir dir;
    DiskQueue::Limits small;
    small.segmentBytes = 200; // several records a segment, many segments
    {
        DiskQueue q(dir.path(), small);
        QVERIFY(q.open());
        for (int i = 1; i <= 40; ++i)
            QVERIFY(q.append(T0 + i, payload(i)));
        QCOMPARE(q.pending(), 40);
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.seg")}).size() > 3);
        // The first run sends nothing: the broker is away.
    }
    DiskQueue q(dir.path(), small);
    QVERIFY(q.open());
    QCOMPARE(q.pending(), 40);
    QCOMPARE(q.dropped(), 0);
    const auto first = q.next();
    QVERIFY(first);
    QCOMPARE(first->timeMs, T0 + 1);
    QCOMPARE(first->payload, payload(1));
    q.acknowledge(first->seq);
    // Appending while handing out: the new ones come after the old ones.
    QVERIFY(q.append(T0 + 41, payload(41)));
    QCOMPARE(drain(q, true), range(2, 41));
    QCOMPARE(q.pending(), 0);
    QVERIFY(q.saveCursor());
    // Acknowledged segments are gone from the disk, all but the one written to.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.seg")}).size(), 1);
}

void TestDiskQueue::acknowledgedStayGoneUnacknowledgedComeBack()
{
    QTemporaryDir dir;
    {
        DiskQueue q(dir.path());
        QVERIFY(q.open());
        for (int i = 1; i <= 5; ++i)
            QVERIFY(q.append(T0 + i, payload(i)));
        const auto a = q.next();
        const auto b = q.next();
        const auto c = q.next();
        QVERIFY(a && b && c);
        q.acknowledge(a->seq);
        q.acknowledge(b->seq);
        // c went out but the connection broke before its acknowledgement.
        q.rewind();
        QCOMPARE(drain(q, false), range(3, 5));
        QCOMPARE(q.pending(), 3);
        QVERIFY(q.saveCursor());
        // Killed here: nothing after the cursor counts as sent.
    }
    {
        DiskQueue q(dir.path());
        QVERIFY(q.open());
        QCOMPARE(q.pending(), 3);
        QCOMPARE(drain(q, true), range(3, 5));
        QVERIFY(q.saveCursor());
    }
    DiskQueue again(dir.path());
    QVERIFY(again.open());
    QCOMPARE(again.pending(), 0);
    QVERIFY(!again.next());
}

void TestDiskQueue::outOfOrderAcknowledgements()
{
    QTemporaryDir dir;
    DiskQueue q(dir.path());
    QVERIFY(q.open());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(q.append(T0 + i, payload(i)));
    const auto a = q.next();
    const auto b = q.next();
    const auto c = q.next();
    q.acknowledge(c->seq);
    q.acknowledge(b->seq);
    // The first is still out: nothing is settled, a new connection sends all three.
    QCOMPARE(q.pending(), 3);
    q.acknowledge(a->seq);
    QCOMPARE(q.pending(), 0);
}

void TestDiskQueue::folderThatCannotBeMade()
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    DiskQueue q(dir.filePath(QStringLiteral("file/queue")));
    QString why;
    QVERIFY(!q.open(&why));
    QVERIFY(why.contains(QStringLiteral("file/queue")));
    QVERIFY(!q.append(T0, payload(1)));
}

void TestDiskQueue::everyAppendIsSynced()
{
    QTemporaryDir dir;
    {
        int syncs = 0;
        bool failing = false;
        DiskQueue q(dir.path());
        q.setSync([&](int handle, QString *reason) {
            ++syncs;
            if (!failing)
                return DurableAppend::syncToDisk(handle, reason);
            *reason = QStringLiteral("Input/output error");
            return false;
        });
        QVERIFY(q.open());
        for (int i = 1; i <= 4; ++i)
            QVERIFY(q.append(T0 + i, payload(i)));
        QCOMPARE(syncs, 4);
        // Filling in bulk: one sync at the end.
        q.setSyncEachAppend(false);
        for (int i = 5; i <= 7; ++i)
            QVERIFY(q.append(T0 + i, payload(i)));
        QCOMPARE(syncs, 4);
        QVERIFY(q.sync());
        QCOMPARE(syncs, 5);
        // A record that did not reach the disk is not kept.
        q.setSyncEachAppend(true);
        failing = true;
        QString why;
        QVERIFY(!q.append(T0 + 8, payload(8), &why));
        QCOMPARE(why, QStringLiteral("Input/output error"));
        QCOMPARE(q.lastFault(), DurableAppend::Fault::Other);
        QVERIFY(!q.diskWasFull());
        QCOMPARE(q.pending(), 7);
        failing = false;
    }
    DiskQueue q(dir.path());
    QVERIFY(q.open());
    QCOMPARE(q.torn(), 0);
    QCOMPARE(drain(q, true), range(1, 7));
}

void TestDiskQueue::oneProgramAtATime()
{
    QTemporaryDir dir;
    QVERIFY(!QueueFiles::FolderLock::heldElsewhere(dir.path()));
    auto first = std::make_unique<DiskQueue>(dir.path());
    QVERIFY(first->open());
    QVERIFY(first->append(T0 + 1, payload(1)));
    QVERIFY(QueueFiles::FolderLock::heldElsewhere(dir.path()));
    DiskQueue second(dir.path());
    QString why;
    QVERIFY(!second.open(&why));
    QVERIFY(second.inUseElsewhere());
    QVERIFY(!why.isEmpty());
    QVERIFY(!second.append(T0 + 2, payload(2)));
    // The first one's end lets the folder go.
    first.reset();
    QVERIFY(second.open());
    QVERIFY(!second.inUseElsewhere());
    QCOMPARE(drain(second, true), QList<int>{1});
}

void TestDiskQueue::readOnlyFolderCannotBeUsed_data()
{
    QTest::addColumn<int>("records"); // what an earlier run left
    QTest::newRow("empty folder") << 0;
    QTest::newRow("records waiting") << 3;
}

void TestDiskQueue::readOnlyFolderCannotBeUsed()
{
    QFETCH(int, records);
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    const QString folder = disk.filePath(QStringLiteral("queue"));
    QVERIFY(QDir().mkpath(folder));
    if (records > 0) {
        DiskQueue q(folder);
        QVERIFY(q.open());
        for (int i = 1; i <= records; ++i)
            QVERIFY(q.append(T0 + i, payload(i)));
    }
    QVERIFY(disk.remountReadOnly());
    // Found at open, before a record is trusted to it.
    DiskQueue q(folder);
    QString why;
    QVERIFY(!q.open(&why));
    QCOMPARE(why, systemText(EROFS));
    QVERIFY(!q.inUseElsewhere());
    QVERIFY(!q.append(T0 + 9, payload(9)));
}

QTEST_GUILESS_MAIN(TestDiskQueue)
#include "tst_diskqueue.moc"
