// SPDX-License-Identifier: GPL-3.0-or-later
// The disk queue's damaged files: a record torn by a crash is cut off and
// counted, a damaged one skipped with the rest kept, also once it is open.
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

Q_DECLARE_METATYPE(QList<int>)

class TestDiskQueueDamage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void tornLastRecordIsDroppedAndCounted_data();
    void tornLastRecordIsDroppedAndCounted();
    void damagedRecordIsSkippedTheRestKept_data();
    void damagedRecordIsSkippedTheRestKept();
    void damagedAfterOpenIsSkipped_data();
    void damagedAfterOpenIsSkipped();
};

void TestDiskQueueDamage::tornLastRecordIsDroppedAndCounted_data()
{
    QTest::addColumn<int>("cut"); // bytes of the last entry left; -1: a payload byte changed
    QTest::newRow("length only") << 3;
    QTest::newRow("header only") << 16;
    QTest::newRow("half the payload") << 20;
    QTest::newRow("all but one byte") << int(DiskQueue::entryBytes(payload(5).size())) - 1;
    QTest::newRow("whole length, bad bytes") << -1;
}

void TestDiskQueueDamage::tornLastRecordIsDroppedAndCounted()
{
    QFETCH(int, cut);
    QTemporaryDir dir;
    {
        DiskQueue q(dir.path());
        QVERIFY(q.open());
        for (int i = 1; i <= 5; ++i)
            QVERIFY(q.append(T0 + i, payload(i)));
    }
    // What a kill -9 in the middle of the last write leaves.
    const QString seg = lastSegment(dir.path());
    QFile f(seg);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 lastStart = f.size() - DiskQueue::entryBytes(payload(5).size());
    if (cut >= 0) {
        QVERIFY(f.resize(lastStart + cut));
    } else {
        f.seek(f.size() - 2);
        f.write("9");
    }
    f.close();

    {
        DiskQueue q(dir.path());
        QVERIFY(q.open());
        QCOMPARE(q.torn(), 1);
        QCOMPARE(q.dropped(), 1);
        QCOMPARE(q.pending(), 4);
        // Later records follow the whole ones, never a half one.
        QVERIFY(q.append(T0 + 6, payload(6)));
        QCOMPARE(drain(q, true), QList<int>({1, 2, 3, 4, 6}));
        QVERIFY(q.saveCursor());
    }
    // The next run (one program has the folder at a time).
    DiskQueue again(dir.path());
    QVERIFY(again.open());
    QCOMPARE(again.torn(), 0);
    QCOMPARE(again.pending(), 0);
}

void TestDiskQueueDamage::damagedRecordIsSkippedTheRestKept_data()
{
    QTest::addColumn<QList<int>>("damaged"); // records 1 to 6, each with one byte changed
    QTest::addColumn<int>("at");             // that byte, in its entry
    QTest::addColumn<int>("acked");          // records the broker had before
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<int>("lost");
    QTest::newRow("payload") << QList<int>{3} << 17 << 0 << QList<int>{1, 2, 4, 5, 6} << 1;
    QTest::newRow("time") << QList<int>{3} << 6 << 0 << QList<int>{1, 2, 4, 5, 6} << 1;
    QTest::newRow("checksum") << QList<int>{3} << 13 << 0 << QList<int>{1, 2, 4, 5, 6} << 1;
    QTest::newRow("length") << QList<int>{3} << 0 << 0 << QList<int>{1, 2, 4, 5, 6} << 1;
    QTest::newRow("the first") << QList<int>{1} << 17 << 0 << QList<int>{2, 3, 4, 5, 6} << 1;
    QTest::newRow("two in a row") << QList<int>{3, 4} << 17 << 0 << QList<int>{1, 2, 5, 6} << 2;
    QTest::newRow("two apart") << QList<int>{2, 5} << 0 << 0 << QList<int>{1, 3, 4, 6} << 2;
    QTest::newRow("already acknowledged") << QList<int>{2} << 17 << 3 << QList<int>{4, 5, 6} << 0;
    QTest::newRow("the first not acknowledged")
        << QList<int>{4} << 17 << 3 << QList<int>{5, 6} << 1;
}

void TestDiskQueueDamage::damagedRecordIsSkippedTheRestKept()
{
    QFETCH(QList<int>, damaged);
    QFETCH(int, at);
    QFETCH(int, acked);
    QFETCH(QList<int>, expected);
    QFETCH(int, lost);
    QTemporaryDir dir;
    {
        DiskQueue q(dir.path());
        QVERIFY(q.open());
        for (int i = 1; i <= 6; ++i)
            QVERIFY(q.append(T0 + i, payload(i)));
        for (int i = 0; i < acked; ++i)
            q.acknowledge(q.next()->seq);
        QVERIFY(q.saveCursor());
    }
    const qint64 entry = DiskQueue::entryBytes(payload(1).size());
    for (int record : damaged)
        QVERIFY(damage(lastSegment(dir.path()), (record - 1) * entry + at));
    {
        DiskQueue q(dir.path());
        QVERIFY(q.open());
        QCOMPARE(q.torn(), lost);
        QCOMPARE(q.dropped(), lost);
        QCOMPARE(q.pending(), expected.size());
        QVERIFY(q.append(T0 + 7, payload(7)));
        QCOMPARE(drain(q, true), expected + QList<int>{7});
        QVERIFY(q.saveCursor());
    }
    // Counted once: the next run finds the damage behind its cursor.
    DiskQueue again(dir.path());
    QVERIFY(again.open());
    QCOMPARE(again.dropped(), 0);
    QCOMPARE(again.pending(), 0);
}

void TestDiskQueueDamage::damagedAfterOpenIsSkipped_data()
{
    QTest::addColumn<int>("at"); // the byte changed in the third record's entry
    QTest::newRow("payload") << 17;
    QTest::newRow("length") << 0;
}

void TestDiskQueueDamage::damagedAfterOpenIsSkipped()
{
    QFETCH(int, at);
    QTemporaryDir dir;
    DiskQueue q(dir.path());
    QVERIFY(q.open());
    for (int i = 1; i <= 5; ++i)
        QVERIFY(q.append(T0 + i, payload(i)));
    // Read back from the disk when handed out, not trusted from the append.
    QVERIFY(damage(lastSegment(dir.path()), 2 * DiskQueue::entryBytes(payload(3).size()) + at));
    QCOMPARE(drain(q, true), QList<int>({1, 2, 4, 5}));
    QCOMPARE(q.dropped(), 1);
    QCOMPARE(q.torn(), 0);
    QCOMPARE(q.pending(), 0);
    QVERIFY(q.append(T0 + 6, payload(6)));
    QCOMPARE(drain(q, true), QList<int>{6});
}

QTEST_GUILESS_MAIN(TestDiskQueueDamage)
#include "tst_diskqueuedamage.moc"
