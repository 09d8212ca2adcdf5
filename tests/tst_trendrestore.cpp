// SPDX-License-Identifier: GPL-3.0-or-later
// The trend over a restart, through the real window: the graph gets back
// what it showed, points and gaps, with a gap for the time the program was
// not running, only the last day of it; a damaged trend file is told once.
#include "graphwindowtest.h"
#include "measure/measurementrecord.h"
#include "trendfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
const QDateTime Noon(QDate(2026, 12, 15), QTime(12, 0, 0));
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

TrendSeries withGap(TrendSeries s, const QDateTime &at)
{
    s.push_back({Graph::toAxisTime(at), Nan});
    return s;
}
} // namespace

class TestTrendRestore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void restartLeavesGapForTimeAway();
    void graphGetsBackWhatItShowed_data();
    void graphGetsBackWhatItShowed();
    void onlyTheLastDayComesBack();
    void tickBeforeTheDayIsBackKeepsItsPlace();
    void damagedFileToldOnce_data();
    void damagedFileToldOnce();

private:
    // The program started at the time given over the trend file this test
    // keeps, and the graph given back what the file holds.
    void startAt(const QDateTime &at, bool unattended = false, bool waitRestored = true);
    // The program ended, its trend file let go.
    void end();
    // Plot ticks a second apart, each reading its own values.
    void plot(int ticks);
    Graph &graph() const { return m_f->win.trendGraph(); }
    std::array<TrendSeries, 3> shown() const;
    void compareShown(const std::array<TrendSeries, 3> &want);
    QString ringPath() const { return m_data->filePath(QStringLiteral("qev/trend.ring")); }

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<WindowFixture> m_f;
    QStringList m_told; // the boxes every run showed
    int m_ticks = 0;
};

void TestTrendRestore::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    m_told.clear();
    m_ticks = 0;
}

void TestTrendRestore::cleanup()
{
    end();
    m_data.reset();
}

void TestTrendRestore::startAt(const QDateTime &at, bool unattended, bool waitRestored)
{
    end();
    m_f = std::make_unique<WindowFixture>(QString(), WindowFixture::StartLater);
    m_f->clock.current = at;
    // The fixture's own data folder holds everything else; the trend file
    // lies where it is looked for at start.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
    if (unattended)
        m_f->monitor.setUnattendedForRun();
    m_f->monitor.start();
    if (!waitRestored)
        return;
    QVERIFY(QTest::qWaitForWindowExposed(&m_f->win));
    QTRY_VERIFY(m_f->monitor.trend().isRestored());
}

void TestTrendRestore::end()
{
    if (!m_f)
        return;
    // A box still on its way comes before the end.
    QTest::qWait(0);
    m_told += m_f->dialogs.messageTexts();
    m_f.reset();
    QTRY_VERIFY(trendFileReleased(ringPath()));
}

void TestTrendRestore::plot(int ticks)
{
    for (int i = 0; i < ticks; ++i, ++m_ticks) {
        m_f->rec.PhValue = 7 + m_ticks * 0.013;
        m_f->rec.PhTemp = 20 + m_ticks * 0.17;
        m_f->rec.PhVolts = -0.2 + m_ticks * 0.0031;
        m_f->monitor.PlotTick();
        m_f->clock.current = m_f->clock.current.addSecs(1);
    }
}

std::array<TrendSeries, 3> TestTrendRestore::shown() const
{
    return {graph().points(Graph::Trace::Ph), graph().points(Graph::Trace::Temp),
            graph().points(Graph::Trace::Volts)};
}

void TestTrendRestore::compareShown(const std::array<TrendSeries, 3> &want)
{
    const std::array<TrendSeries, 3> got = shown();
    for (std::size_t i = 0; i < 3; ++i) {
        const QString diff = keptDifference(got[i], want[i]);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("trace %1: %2").arg(i).arg(diff)));
    }
}

void TestTrendRestore::restartLeavesGapForTimeAway()
{
    startAt(Noon);
    plot(20);
    const std::array<TrendSeries, 3> first = shown();
    QCOMPARE(first[0].size(), std::size_t(20));
    end();

    const QDateTime back = Noon.addSecs(3600);
    startAt(back);
    std::array<TrendSeries, 3> want;
    for (std::size_t i = 0; i < 3; ++i)
        want[i] = withGap(first[i], back);
    compareShown(want);
    // The newest is shown, as before the restart.
    QVERIFY(graph().isFollowing());
    QCOMPARE(graph().timeRange().upper, Graph::toAxisTime(back));
    m_f->clock.current = back.addMSecs(250);
    plot(3);
    const std::array<TrendSeries, 3> second = shown();
    QCOMPARE(second[0].size(), std::size_t(24));
    end();

    // The gap of the first restart is kept like any other.
    const QDateTime again = back.addSecs(600);
    startAt(again);
    for (std::size_t i = 0; i < 3; ++i)
        want[i] = withGap(second[i], again);
    compareShown(want);
    QCOMPARE(m_told, QStringList());
}

void TestTrendRestore::graphGetsBackWhatItShowed_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<double>("ph");
    QTest::addColumn<int>("phPoints"); // what the graph shows of 8 ticks' pH
    QTest::addColumn<bool>("gaps");
    // Attended, every value counts as fresh; unattended with the channels
    // off none does, and each tick is a gap.
    QTest::newRow("points") << false << 7.0 << 8 << false;
    QTest::newRow("gaps") << true << 7.0 << 8 << true;
    QTest::newRow("pH no number") << false << Nan << 0 << false;
}

void TestTrendRestore::graphGetsBackWhatItShowed()
{
    QFETCH(bool, unattended);
    QFETCH(double, ph);
    QFETCH(int, phPoints);
    QFETCH(bool, gaps);
    startAt(Noon, unattended);
    m_f->clock.stepMs = 3; // each trace stamped a little after the one before
    for (int i = 0; i < 8; ++i) {
        m_f->rec.PhValue = std::isnan(ph) ? ph : ph + i * 0.25;
        m_f->rec.PhTemp = 25.125 - i;
        m_f->rec.PhVolts = 0.0625 * i;
        m_f->monitor.PlotTick();
        m_f->clock.current = m_f->clock.current.addSecs(1);
    }
    const std::array<TrendSeries, 3> before = shown();
    QCOMPARE(int(before[0].size()), phPoints);
    QCOMPARE(before[1].size(), std::size_t(8));
    QCOMPARE(std::isnan(before[1].back().value), gaps);
    end();

    const QDateTime back = Noon.addSecs(7200);
    startAt(back);
    std::array<TrendSeries, 3> want;
    for (std::size_t i = 0; i < 3; ++i)
        want[i] = withGap(before[i], back);
    compareShown(want);
}

void TestTrendRestore::onlyTheLastDayComesBack()
{
    startAt(Noon);
    plot(5);
    const std::array<TrendSeries, 3> before = shown();
    end();

    // A day and two and a half seconds later: the ticks of 12:00:03 and
    // 12:00:04 are within the day the graph keeps.
    const QDateTime back = Noon.addDays(1).addMSecs(2500);
    startAt(back);
    std::array<TrendSeries, 3> want;
    for (std::size_t i = 0; i < 3; ++i)
        want[i] = withGap({before[i].end() - 2, before[i].end()}, back);
    compareShown(want);
}

void TestTrendRestore::tickBeforeTheDayIsBackKeepsItsPlace()
{
    startAt(Noon);
    plot(6);
    const std::array<TrendSeries, 3> before = shown();
    end();

    // The file is read on its own thread: a tick may come first.
    const QDateTime back = Noon.addSecs(900);
    startAt(back, false, false);
    m_f->clock.current = back.addMSecs(500);
    plot(1);
    QVERIFY(!m_f->monitor.trend().isRestored());
    const std::array<TrendSeries, 3> early = shown();
    QTRY_VERIFY(m_f->monitor.trend().isRestored());
    std::array<TrendSeries, 3> want;
    for (std::size_t i = 0; i < 3; ++i) {
        want[i] = withGap(before[i], back);
        want[i].push_back(early[i].front());
    }
    compareShown(want);
    end();

    // And in the file, in the same order.
    const QDateTime again = back.addSecs(60);
    startAt(again);
    for (std::size_t i = 0; i < 3; ++i)
        want[i] = withGap(want[i], again);
    compareShown(want);
}

void TestTrendRestore::damagedFileToldOnce_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kept"); // of the 10 ticks shown
    QTest::newRow("header") << qint64(3) << QByteArray("x") << 0;
    // The fourth record's second half zeroed, as a write torn by a power cut.
    QTest::newRow("torn record") << TrendRing::HeaderBytes + 3 * TrendRing::RecordBytes + 16
                                 << QByteArray(16, '\0') << 9;
}

void TestTrendRestore::damagedFileToldOnce()
{
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kept);
    startAt(Noon);
    plot(10);
    std::array<TrendSeries, 3> before = shown();
    end();
    {
        QFile f(ringPath());
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(at));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    const QDateTime back = Noon.addSecs(60);
    startAt(back);
    QTRY_COMPARE(m_f->dialogs.messageTexts().size(), 1);
    const QString text = m_f->dialogs.messageTexts().first();
    const QStringList aside = QDir(m_data->filePath(QStringLiteral("qev")))
                                  .entryList({QStringLiteral("trend.ring.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(text.contains(aside.first()), qPrintable(text));
    std::array<TrendSeries, 3> want;
    for (std::size_t i = 0; i < 3; ++i) {
        if (kept < 10)
            before[i].erase(before[i].begin() + 3);
        want[i] = kept ? withGap(before[i], back) : TrendSeries{};
    }
    compareShown(want);
    plot(2);
    const std::array<TrendSeries, 3> second = shown();
    end();

    // What could be read went on in a new file: told no more.
    const QDateTime again = back.addSecs(60);
    startAt(again);
    for (std::size_t i = 0; i < 3; ++i)
        want[i] = withGap(second[i], again);
    compareShown(want);
    end();
    QCOMPARE(m_told, QStringList{text});
}

QTEST_MAIN(TestTrendRestore)
#include "tst_trendrestore.moc"
