// SPDX-License-Identifier: GPL-3.0-or-later
// The queue state messages wait in while the broker is away: real files in a
// temporary folder, reopened as the next run would.
#include "publish/diskqueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 Day = 24 * 3600 * 1000LL;
constexpr qint64 T0 = 1'800'000'000'000LL;

QByteArray payload(int i)
{
    return QByteArrayLiteral("{\"n\":") + QByteArray::number(i) + '}';
}

// Hands out everything there is; acknowledges it when asked.
QList<int> drain(DiskQueue &q, bool acknowledge)
{
    QList<int> got;
    while (const auto r = q.next()) {
        got << r->payload.mid(5, r->payload.size() - 6).toInt();
        if (acknowledge)
            q.acknowledge(r->seq);
    }
    return got;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

QString lastSegment(const QString &folder)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.seg")}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder + u'/' + names.last();
}

} // namespace

class TestDiskQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void inOrderAcrossSegmentsAndRuns();
    void acknowledgedStayGoneUnacknowledgedComeBack();
    void outOfOrderAcknowledgements();
    void tornLastRecordIsDroppedAndCounted_data();
    void tornLastRecordIsDroppedAndCounted();
    void byteBoundDropsOldestFirst();
    void ageBoundDropsOldestFirst();
    void droppedWhileHandedOut();
    void folderThatCannotBeMade();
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

void TestDiskQueue::tornLastRecordIsDroppedAndCounted_data()
{
    QTest::addColumn<int>("cut"); // bytes of the last entry left; -1: a payload byte changed
    QTest::newRow("length only") << 3;
    QTest::newRow("header only") << 16;
    QTest::newRow("half the payload") << 20;
    QTest::newRow("all but one byte") << int(DiskQueue::entryBytes(payload(5).size())) - 1;
    QTest::newRow("whole length, bad bytes") << -1;
}

void TestDiskQueue::tornLastRecordIsDroppedAndCounted()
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

void TestDiskQueue::byteBoundDropsOldestFirst()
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

void TestDiskQueue::ageBoundDropsOldestFirst()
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

void TestDiskQueue::droppedWhileHandedOut()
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

QTEST_GUILESS_MAIN(TestDiskQueue)
#include "tst_diskqueue.moc"
