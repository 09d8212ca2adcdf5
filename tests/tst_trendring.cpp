// SPDX-License-Identifier: GPL-3.0-or-later
// The trend's ring file: what is written comes back, the ring keeps the
// newest lap, a batch cut short by the program's end is no damage, a damaged
// file is set aside once and what could be read goes on in a new one.
#include "trend/trendring.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
using Kind = TrendTick::Kind;

// Tick n: a second after the one before, the traces a few ms apart, the
// kinds varying so that every combination comes round.
TrendTick tick(int n)
{
    // Tick n depends on n alone, so a test can rebuild what it expects instead of remembering what
    // it wrote. Tick 3 has its traces 0, 3 and 6 ms after the tick's base time; tick 4 has all
    // three at the same time.
    TrendTick t;
    // The product is taken in 64 bits, as the sum has to be: a time in milliseconds of this size
    // does not fit an int.
    const qint64 base = 1797400000000LL + qint64(n) * 1000;
    for (std::size_t i = 0; i < 3; ++i) {
        t.ms[i] = base + qint64(i) * (n % 4);
        // Divisibility by 7 is tested before divisibility by 11, so a sum such as 77 gets kind 2.
        // With tick 0, trace 0 gets kind 2 and traces 1 and 2 get kind 1; with tick 11, trace 0
        // gets kind 0.
        t.kind[i] = static_cast<Kind>((n + int(i)) % 7 == 0 ? 2 : ((n + int(i)) % 11 == 0 ? 0 : 1));
        // Narrowed to float here, so that the expected value has already lost what a float cannot
        // hold and can be compared exactly. The traces lie ten apart, which makes a mix-up between
        // them show.
        t.value[i] = t.kind[i] == Kind::Point ? float(7.0 + n * 0.001 + double(i) * 10) : 0.0f;
    }
    return t;
}

std::vector<TrendTick> ticks(int from, int to)
{
    // The range is half open, so consecutive batches join without overlap: ticks(0, 8) followed by
    // ticks(8, 10) gives 0 to 9 once each.
    std::vector<TrendTick> out;
    for (int n = from; n < to; ++n)
        out.push_back(tick(n));
    return out;
}

// Equal as kept: a point's time and value, a gap's time, nothing of a point
// left out.
void compareTicks(const std::vector<TrendTick> &got, const std::vector<TrendTick> &want)
{
    // The sizes are compared first because the loop indexes both lists by the same n. A failed
    // check leaves only this helper; the test is marked as failed, but its caller goes on.
    QCOMPARE(got.size(), want.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
        for (std::size_t i = 0; i < 3; ++i) {
            const auto where = qPrintable(QStringLiteral("tick %1 trace %2").arg(n).arg(i));
            QVERIFY2(got[n].kind[i] == want[n].kind[i], where);
            // The kinds have been found equal by now, so a point that turned into nothing fails
            // above. Only the time and value of a trace with nothing in it are passed over.
            if (want[n].kind[i] == Kind::None)
                continue;
            QVERIFY2(got[n].ms[i] == want[n].ms[i], where);
            if (want[n].kind[i] == Kind::Point)
                QVERIFY2(got[n].value[i] == want[n].value[i], where);
        }
    }
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty one, so callers that need content have to
    // compare it with something that is not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAt(const QString &path, qint64 at, const QByteArray &bytes)
{
    // ReadWrite leaves the file's other bytes in place, where WriteOnly alone would truncate it.
    // The tests rely on this to alter a few bytes in an otherwise whole ring.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList setAside(const QTemporaryDir &dir)
{
    // These are bare file names without the folder, so a caller that wants to read one has to go
    // through dir.filePath().
    return QDir(dir.path()).entryList({QStringLiteral("trend.ring.damaged-*")}, QDir::Files);
}
} // namespace

class TestTrendRing : public QObject
{
    Q_OBJECT
private slots:
    void newFileIsPreallocated();
    void ticksComeBack_data();
    void ticksComeBack();
    void wrapKeepsNewestLap_data();
    void wrapKeepsNewestLap();
    void batchCutShortIsNoDamage_data();
    void batchCutShortIsNoDamage();
    void damagedFileSetAside_data();
    void damagedFileSetAside();
    void fileHeldElsewhereIsLeftAlone();
    void restoreAsTheGraphKeepsIt();
};

void TestTrendRing::newFileIsPreallocated()
{
    QTemporaryDir dir;
    // The temporary folder is new and has no "qev" in it, so this passes only if open() creates
    // the missing folder as well as the file.
    const QString path = dir.filePath(QStringLiteral("qev/trend.ring"));
    TrendRing ring(path, 100);
    const TrendRingContents c = ring.open();
    QVERIFY(ring.isOpen());
    QVERIFY(c.ticks.empty());
    QVERIFY(c.damage.isEmpty());
    // The full length is there before any tick is written: the header and one place for each of
    // the 100 records.
    QCOMPARE(QFileInfo(path).size(), TrendRing::HeaderBytes + 100 * TrendRing::RecordBytes);
    QVERIFY(readFile(path).startsWith("QEVTREND"));
}

void TestTrendRing::ticksComeBack_data()
{
    // The largest row writes 40 ticks into a ring of 100, so nothing wraps here and each tick
    // written must come back.
    QTest::addColumn<QList<int>>("batches");
    QTest::newRow("one") << QList<int>{1};
    QTest::newRow("one batch") << QList<int>{40};
    QTest::newRow("batches of five") << QList<int>{5, 5, 5, 5, 5, 5};
    QTest::newRow("uneven") << QList<int>{1, 7, 3, 12, 2};
}

void TestTrendRing::ticksComeBack()
{
    QFETCH(QList<int>, batches);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.ring"));
    // Both the number of ticks written so far and the number of the next tick, which keeps the
    // sequence unbroken across batches.
    int n = 0;
    {
        // The inner block ends this ring's life before the file is opened again; a second ring on
        // a file still held would not open.
        TrendRing ring(path, 100);
        ring.open();
        for (int size : batches) {
            QString reason;
            QVERIFY2(ring.append(ticks(n, n + size), &reason), qPrintable(reason));
            n += size;
        }
        QCOMPARE(ring.written(), quint64(n));
    }
    TrendRing again(path, 100);
    const TrendRingContents c = again.open();
    QVERIFY2(c.damage.isEmpty(), qPrintable(c.damage));
    compareTicks(c.ticks, ticks(0, n));
    // The count has to come from the file, as this object has appended nothing itself.
    QCOMPARE(again.written(), quint64(n));
}

void TestTrendRing::wrapKeepsNewestLap_data()
{
    QTest::addColumn<QList<int>>("batches");
    QTest::addColumn<int>("reopenAfter"); // batches written before a restart
    // 99 is beyond the last batch of these rows, so they never reopen midway.
    QTest::newRow("once round") << QList<int>{6, 6} << 99;
    QTest::newRow("across the end") << QList<int>{7, 7, 7} << 99;
    // The restart comes after 4 + 9 = 13 ticks, when ticks 3 to 12 remain. After all 24, ticks 14
    // to 23 do.
    QTest::newRow("restarted midway") << QList<int>{4, 9, 3, 8} << 2;
    // A single append of 25 ticks is longer than the ring of 10. With the 3 before it 28 are
    // written, and ticks 18 to 27 must be left.
    QTest::newRow("more than a lap at once") << QList<int>{3, 25} << 1;
}

void TestTrendRing::wrapKeepsNewestLap()
{
    QFETCH(QList<int>, batches);
    QFETCH(int, reopenAfter);
    constexpr quint32 Capacity = 10;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.ring"));
    auto ring = std::make_unique<TrendRing>(path, Capacity);
    ring->open();
    int n = 0;
    for (int b = 0; b < batches.size(); ++b) {
        if (b == reopenAfter) {
            // The new ring is constructed before the assignment destroys the old one, so open()
            // must wait for the next statement, when the old ring no longer holds the file.
            ring = std::make_unique<TrendRing>(path, Capacity);
            const TrendRingContents c = ring->open();
            QVERIFY2(c.damage.isEmpty(), qPrintable(c.damage));
            // The lower bound stops at 0 for a restart before the ring has filled, as after the 3
            // ticks of the last row.
            compareTicks(c.ticks, ticks(std::max(0, n - int(Capacity)), n));
        }
        QString reason;
        QVERIFY2(ring->append(ticks(n, n + batches[b]), &reason), qPrintable(reason));
        n += batches[b];
    }
    ring.reset();
    TrendRing again(path, Capacity);
    const TrendRingContents c = again.open();
    QVERIFY2(c.damage.isEmpty(), qPrintable(c.damage));
    // No lower bound is needed here, since each row writes at least 12 ticks into the 10 places.
    compareTicks(c.ticks, ticks(n - int(Capacity), n));
    QCOMPARE(QFileInfo(path).size(), TrendRing::HeaderBytes + Capacity * TrendRing::RecordBytes);
}

void TestTrendRing::batchCutShortIsNoDamage_data()
{
    // The records of the next batch are on the disk, its header is not: the
    // program ended between the two.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("cut");
    QTest::newRow("ring not yet full") << 3 << 4;
    // The ring holds ticks 2 to 11 when the cut batch puts 12 to 14 over 2 to 4, so 5 to 11 must
    // come back.
    QTest::newRow("over the oldest") << 12 << 3;
    // Ticks 8 to 12 fill the last two places and go on over 0 to 2, which leaves 3 to 7.
    QTest::newRow("over the oldest, across the end") << 8 << 5;
}

void TestTrendRing::batchCutShortIsNoDamage()
{
    QFETCH(int, before);
    QFETCH(int, cut);
    constexpr quint32 Capacity = 10;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.ring"));
    QByteArray header;
    {
        TrendRing ring(path, Capacity);
        ring.open();
        QString reason;
        QVERIFY(ring.append(ticks(0, before), &reason));
        // Taken between the two appends while the ring is still open, so this also needs append()
        // to have its bytes in the file when it returns.
        header = readFile(path).left(TrendRing::HeaderBytes);
        QVERIFY(ring.append(ticks(before, before + cut), &reason));
    }
    // Putting the old header back over the new records gives the state of an interrupted batch. It
    // is done after the ring has let go of the file.
    writeAt(path, 0, header);

    TrendRing again(path, Capacity);
    const TrendRingContents c = again.open();
    QVERIFY2(c.damage.isEmpty(), qPrintable(c.damage));
    QVERIFY(setAside(dir).isEmpty());
    // What the cut batch wrote over is gone; the rest is as it was.
    const int oldest = std::max(0, before + cut - int(Capacity));
    compareTicks(c.ticks, ticks(oldest, before));
}

void TestTrendRing::damagedFileSetAside_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kept");      // ticks still read, of 8
    QTest::addColumn<bool>("cutShort"); // the file ends at "at"
    const qint64 rec = TrendRing::RecordBytes;
    const qint64 head = TrendRing::HeaderBytes;
    QTest::newRow("not a trend file") << qint64(0) << QByteArray("QEVTRENX") << 0 << false;
    QTest::newRow("header count changed") << qint64(24) << QByteArray("\x07", 1) << 0 << false;
    // Five whole records are still in the file, yet none is expected back: a file of the wrong
    // length is not read for its ticks.
    QTest::newRow("cut short") << head + 5 * rec << QByteArray() << 0 << true;
    QTest::newRow("empty") << qint64(0) << QByteArray() << 0 << true;
    QTest::newRow("torn record") << head + 3 * rec + 16 << QByteArray(16, '\0') << 7 << false;
    QTest::newRow("value changed") << head + 5 * rec + 20 << QByteArray("\x01", 1) << 7 << false;
    // One record's length of bytes, begun 30 bytes into record 1, runs on into record 2, so both
    // are lost and 6 of the 8 remain.
    QTest::newRow("two records") << head + 1 * rec + 30 << QByteArray(rec, 'x') << 6 << false;
}

void TestTrendRing::damagedFileSetAside()
{
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kept);
    QFETCH(bool, cutShort);
    constexpr quint32 Capacity = 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.ring"));
    {
        TrendRing ring(path, Capacity);
        ring.open();
        QString reason;
        QVERIFY(ring.append(ticks(0, 8), &reason));
    }
    if (cutShort)
        QVERIFY(QFile::resize(path, at));
    else
        writeAt(path, at, bytes);
    // Read before the ring is opened, because open() moves the damaged file away and puts a new
    // one at this path.
    const QByteArray damaged = readFile(path);

    {
        TrendRing ring(path, Capacity);
        const TrendRingContents c = ring.open();
        QVERIFY(!c.damage.isEmpty());
        QVERIFY2(c.damage.contains(QDir::toNativeSeparators(path)), qPrintable(c.damage));
        const QStringList aside = setAside(dir);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(c.damage.contains(aside.first()), qPrintable(c.damage));
        // Kept as it was found, for whoever looks into it.
        QCOMPARE(readFile(dir.filePath(aside.first())), damaged);
        QCOMPARE(int(c.ticks.size()), kept);
        QVERIFY(ring.isOpen());
        QString reason;
        // The replacement must be usable at once, in the same session that found the damage.
        QVERIFY(ring.append(ticks(8, 10), &reason));
    }
    // The new file is sound and holds what could be read, then the rest:
    // the damage is told once.
    TrendRing again(path, Capacity);
    const TrendRingContents c = again.open();
    QVERIFY2(c.damage.isEmpty(), qPrintable(c.damage));
    QCOMPARE(setAside(dir).size(), 1);
    QCOMPARE(int(c.ticks.size()), kept + 2);
    // With nothing kept, the whole content is known. Otherwise the ticks lost differ from row to
    // row, so only the two appended after the damage are compared, and the count above covers the
    // rest.
    if (kept == 0)
        compareTicks(c.ticks, ticks(8, 10));
    else
        compareTicks({c.ticks.end() - 2, c.ticks.end()}, ticks(8, 10));
}

void TestTrendRing::fileHeldElsewhereIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.ring"));
    // This ring stays open to the end of the test, which is what makes the second one find the
    // file held.
    TrendRing first(path, 10);
    first.open();
    QString reason;
    QVERIFY(first.append(ticks(0, 3), &reason));
    const QByteArray before = readFile(path);

    TrendRing second(path, 10);
    const TrendRingContents c = second.open();
    QVERIFY(!second.isOpen());
    QVERIFY(c.ticks.empty());
    // A file in use is not reported as damaged; otherwise a second program would set aside the
    // ring the first is writing.
    QVERIFY(c.damage.isEmpty());
    QVERIFY(!second.append(ticks(3, 5), &reason));
    QCOMPARE(readFile(path), before);
    QVERIFY(setAside(dir).isEmpty());
}

void TestTrendRing::restoreAsTheGraphKeepsIt()
{
    TrendRingContents c;
    c.ticks = ticks(0, 30);
    // The limit is inclusive: tick 10 lies exactly on it and counts, giving ticks 10 to 29, twenty
    // in all.
    const qint64 since = c.ticks[10].ms[0];
    const TrendRestore r = trendRestore(c, since);
    QCOMPARE(r.ticks, std::size_t(20));
    // Within a tick the last trace is the latest: in tick 29 it comes 2 ms after the first.
    QCOMPARE(r.newestMs, c.ticks.back().ms[2]);
    for (std::size_t i = 0; i < 3; ++i) {
        // Place in the restored trace, counted apart from n because a tick with nothing for this
        // trace takes no place there.
        std::size_t k = 0;
        for (int n = 10; n < 30; ++n) {
            const TrendTick &t = c.ticks[std::size_t(n)];
            if (t.kind[i] == Kind::None)
                continue; // left out, as the graph leaves it out
            QVERIFY(k < r.traces[i].size());
            const TrendPoint &p = r.traces[i][k++];
            // The ring keeps whole milliseconds, the graph's points seconds as a double.
            QCOMPARE(p.time, double(t.ms[i]) / 1000.0);
            if (t.kind[i] == Kind::Gap)
                QVERIFY(std::isnan(p.value));
            else
                QCOMPARE(p.value, double(t.value[i]));
        }
        // Catches points too many at the end, which the loop would not reach.
        QCOMPARE(r.traces[i].size(), k);
    }
}

QTEST_GUILESS_MAIN(TestTrendRing)
#include "tst_trendring.moc"
