// SPDX-License-Identifier: GPL-3.0-or-later
// The queue state messages wait in while the broker is away: real files in a
// temporary folder, reopened as the next run would; a real small disk where
// it fills up or turns read-only.
#include "publish/diskqueue.h"
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr qint64 Day = 24 * 3600 * 1000LL;
constexpr qint64 T0 = 1'800'000'000'000LL;

QByteArray payload(int i)
{
    return QByteArrayLiteral("{\"n\":") + QByteArray::number(i) + '}';
}

// A state message's size, so that a few fill a disk page.
QByteArray bigPayload(int i)
{
    return payload(i).leftJustified(300, ' ');
}

// Hands out everything there is; acknowledges it when asked.
QList<int> drain(DiskQueue &q, bool acknowledge)
{
    QList<int> got;
    while (const auto r = q.next()) {
        got << r->payload.mid(5, r->payload.indexOf('}') - 5).toInt();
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

// Changes one byte of a file, as a bad sector or a stray write would.
bool damage(const QString &path, qint64 at)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at))
        return false;
    char c = 0;
    if (!f.getChar(&c) || !f.seek(at))
        return false;
    return f.putChar(char(c ^ 0x40));
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    void byteBoundCountsOnlyUnacknowledged();
    void folderThatCannotBeMade();
    void damagedRecordIsSkippedTheRestKept_data();
    void damagedRecordIsSkippedTheRestKept();
    void damagedAfterOpenIsSkipped_data();
    void damagedAfterOpenIsSkipped();
    void everyAppendIsSynced();
    void oneProgramAtATime();
    void readOnlyFolderCannotBeUsed_data();
    void readOnlyFolderCannotBeUsed();
    void fullDiskDropsOldestAndGetsRoomBack();
    void fullDiskTakesBackTheCutRecord();
    void fullDiskKeepsWhatIsOnItsWay();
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

void TestDiskQueue::byteBoundCountsOnlyUnacknowledged()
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

Q_DECLARE_METATYPE(QList<int>)

void TestDiskQueue::damagedRecordIsSkippedTheRestKept_data()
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

void TestDiskQueue::damagedRecordIsSkippedTheRestKept()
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

void TestDiskQueue::damagedAfterOpenIsSkipped_data()
{
    QTest::addColumn<int>("at"); // the byte changed in the third record's entry
    QTest::newRow("payload") << 17;
    QTest::newRow("length") << 0;
}

void TestDiskQueue::damagedAfterOpenIsSkipped()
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

void TestDiskQueue::fullDiskDropsOldestAndGetsRoomBack()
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

void TestDiskQueue::fullDiskTakesBackTheCutRecord()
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

void TestDiskQueue::fullDiskKeepsWhatIsOnItsWay()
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

QTEST_GUILESS_MAIN(TestDiskQueue)
#include "tst_diskqueue.moc"
