// SPDX-License-Identifier: GPL-3.0-or-later
// The disk queue within its bounds: the oldest dropped first over the byte
// and the age bound and on a real small disk that fills up, counted, and
// never what is on its way to the broker.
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

class TestDiskQueueBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void byteBoundDropsOldestFirst();
    void ageBoundDropsOldestFirst();
    void droppedWhileHandedOut();
    void byteBoundCountsOnlyUnacknowledged();
    void fullDiskDropsOldestAndGetsRoomBack();
    void fullDiskTakesBackTheCutRecord();
    void fullDiskKeepsWhatIsOnItsWay();
};

void TestDiskQueueBounds::byteBoundDropsOldestFirst()
{
    QTemporaryDir dir;
    DiskQueue::Limits limits;
    const qint64 entry = DiskQueue::entryBytes(payload(10).size());
    limits.segmentBytes = 3 * entry;
    limits.maxBytes = 10 * entry;
    {
        DiskQueue q(dir.path(), limits);
        QVERIFY(q.open());
        for (int i = 10; i < 40; ++i) {
            QVERIFY(q.append(T0 + i, payload(i)));
            QVERIFY(q.bytesOnDisk() <= limits.maxBytes);
        }
        QCOMPARE(q.dropped() + q.pending(), 30);
        QVERIFY(q.pending() >= 7); // a segment's worth under the bound at the least
    }
    qint64 onDisk = 0;
    for (const QFileInfo &fi : QDir(dir.path()).entryInfoList({QStringLiteral("*.seg")}))
        onDisk += fi.size();
    QVERIFY(onDisk <= limits.maxBytes);
    DiskQueue q(dir.path(), limits);
    QVERIFY(q.open());
    const QList<int> left = drain(q, true);
    // The newest, in order, up to the last one written.
    QCOMPARE(left, range(40 - int(left.size()), 39));
}

void TestDiskQueueBounds::ageBoundDropsOldestFirst()
{
    QTemporaryDir dir;
    qint64 now = T0;
    DiskQueue::Limits limits;
    limits.segmentBytes = 3 * DiskQueue::entryBytes(payload(1).size());
    DiskQueue q(dir.path(), limits, [&now] { return now; });
    QVERIFY(q.open());
    // One record every half day for ten days, the broker away all along.
    for (int i = 0; i < 20; ++i) {
        now = T0 + i * Day / 2;
        QVERIFY(q.append(now, payload(i)));
    }
    now = T0 + 10 * Day;
    // Older than seven days: those from before day 3.
    const QList<int> left = drain(q, true);
    QCOMPARE(left, range(6, 19));
    QCOMPARE(q.dropped(), 6);
    QCOMPARE(q.pending(), 0);
}

void TestDiskQueueBounds::droppedWhileHandedOut()
{
    QTemporaryDir dir;
    DiskQueue::Limits limits;
    const qint64 entry = DiskQueue::entryBytes(payload(10).size());
    limits.segmentBytes = 2 * entry;
    limits.maxBytes = 4 * entry;
    DiskQueue q(dir.path(), limits);
    QVERIFY(q.open());
    for (int i = 10; i < 14; ++i)
        QVERIFY(q.append(T0 + i, payload(i)));
    const auto a = q.next();
    QVERIFY(a);
    QCOMPARE(a->payload, payload(10));
    // The broker is slow: appending pushes out the segment being sent.
    QVERIFY(q.append(T0 + 14, payload(14)));
    q.acknowledge(a->seq); // gone already; nothing to settle
    QCOMPARE(q.dropped(), 2);
    QCOMPARE(drain(q, true), QList<int>({12, 13, 14}));
    QCOMPARE(q.pending(), 0);
}

void TestDiskQueueBounds::byteBoundCountsOnlyUnacknowledged()
{
    QTemporaryDir dir;
    DiskQueue::Limits limits;
    const qint64 entry = DiskQueue::entryBytes(payload(10).size());
    limits.segmentBytes = 3 * entry;
    limits.maxBytes = 6 * entry;
    DiskQueue q(dir.path(), limits);
    QVERIFY(q.open());
    for (int i = 10; i < 16; ++i)
        QVERIFY(q.append(T0 + i, payload(i)));
    // The broker has the first two of the oldest segment...
    for (int i = 0; i < 2; ++i) {
        const auto r = q.next();
        QVERIFY(r);
        q.acknowledge(r->seq);
    }
    // ...so pushing that segment out loses one record only.
    QVERIFY(q.append(T0 + 16, payload(16)));
    QCOMPARE(q.dropped(), 1);
    QCOMPARE(q.pending(), 4);
    QCOMPARE(drain(q, true), range(13, 16));
}

void TestDiskQueueBounds::fullDiskDropsOldestAndGetsRoomBack()
{
    TinyDisk disk(QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    disk.fill(16 * 1024);
    const QString folder = disk.filePath(QStringLiteral("queue"));
    DiskQueue q(folder); // the default bounds, far above the room there is
    QVERIFY(q.open());
    // The broker away: far more than the disk has room for.
    for (int i = 0; i < 200; ++i)
        QVERIFY2(q.append(T0 + i, bigPayload(i)), qPrintable(QString::number(i)));
    QVERIFY(q.diskWasFull());
    const qint64 dropped = q.dropped();
    QCOMPARE(dropped + q.pending(), 200);
    QVERIFY(q.pending() >= 25); // most of the room holds records
    // The newest kept, in order.
    QCOMPARE(drain(q, true), range(200 - int(q.pending()), 199));
    QVERIFY(q.saveCursor());
    // The broker back, taking each as it comes: what it has is given back,
    // and the disk takes every record again.
    for (int i = 200; i < 300; ++i) {
        QVERIFY(q.append(T0 + i, bigPayload(i)));
        QCOMPARE(drain(q, true), QList<int>{i});
    }
    QCOMPARE(q.dropped(), dropped);
}

void TestDiskQueueBounds::fullDiskTakesBackTheCutRecord()
{
    TinyDisk disk(QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    const QString folder = disk.filePath(QStringLiteral("queue"));
    const qint64 entry = DiskQueue::entryBytes(bigPayload(1).size());
    std::optional<QueueFiles::Cursor> cursorBefore;
    {
        DiskQueue q(folder);
        QVERIFY(q.open());
        for (int i = 1; i <= 10; ++i)
            QVERIFY(q.append(T0 + i, bigPayload(i)));
        for (int i = 0; i < 4; ++i)
            q.acknowledge(q.next()->seq);
        QVERIFY(q.saveCursor());
        cursorBefore = QueueFiles::readCursor(folder);
        QVERIFY(cursorBefore);
        disk.fill();
        // The segment's last page takes two more; the next is cut short by
        // the system and taken back whole.
        QVERIFY(q.append(T0 + 11, bigPayload(11)));
        QVERIFY(q.append(T0 + 12, bigPayload(12)));
        QString why;
        QVERIFY(!q.append(T0 + 13, bigPayload(13), &why));
        QCOMPARE(why, systemText(ENOSPC));
        QCOMPARE(q.lastFault(), DurableAppend::Fault::DiskFull);
        QVERIFY(q.diskWasFull());
        QCOMPARE(QFileInfo(lastSegment(folder)).size(), 12 * entry);
        QCOMPARE(q.pending(), 8);
        // The cursor is replaced whole or not at all; on the full disk, not.
        for (int i = 0; i < 4; ++i)
            q.acknowledge(q.next()->seq);
        QVERIFY(!q.saveCursor());
        QCOMPARE(QueueFiles::readCursor(folder)->offset, cursorBefore->offset);
        // Everything acknowledged: its space is given back for the next record.
        QCOMPARE(drain(q, true), range(9, 12));
        QVERIFY(q.append(T0 + 13, bigPayload(13)));
        QCOMPARE(q.pending(), 1);
    }
    // The next run: no half record, nothing the broker had sent again.
    disk.unfill();
    DiskQueue q(folder);
    QVERIFY(q.open());
    QCOMPARE(q.torn(), 0);
    QCOMPARE(drain(q, true), QList<int>{13});
}

void TestDiskQueueBounds::fullDiskKeepsWhatIsOnItsWay()
{
    TinyDisk disk(QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    disk.fill(16 * 1024);
    DiskQueue q(disk.filePath(QStringLiteral("queue")));
    QVERIFY(q.open());
    QVERIFY(q.append(T0, bigPayload(0)));
    // The oldest is out to the broker; its acknowledgement is on the way.
    const auto out = q.next();
    QVERIFY(out);
    int n = 1;
    QString why;
    while (n < 200 && q.append(T0 + n, bigPayload(n), &why))
        ++n;
    QVERIFY(n < 200);
    QCOMPARE(q.lastFault(), DurableAppend::Fault::DiskFull);
    QCOMPARE(why, systemText(ENOSPC));
    QCOMPARE(q.dropped(), 0);
    QCOMPARE(q.pending(), n);
    // The connection is gone: nothing is on its way any more, and the
    // oldest make room.
    q.rewind();
    QVERIFY(q.append(T0 + n, bigPayload(n)));
    QVERIFY(q.dropped() > 0);
    QCOMPARE(drain(q, true), range(int(q.dropped()), n));
}

QTEST_GUILESS_MAIN(TestDiskQueueBounds)
#include "tst_diskqueuebounds.moc"
