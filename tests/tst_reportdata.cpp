// SPDX-License-Identifier: GPL-3.0-or-later
// The time a quantity spent beyond a limit, as a report counts it from the
// rows: each row the time to the next one, a gap at most a minute, the last
// row as long as the one before it, a missing value nothing.
#include "alarms/alarmjournalreader.h"
#include "report/reportdata.h"
#include "review/logcolumns.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {
// Row times in the data table are seconds after this moment, so a row at 610 is stored as Base +
// 610.
constexpr qint64 Base = 1'800'000'000; // some moment in 2027
} // namespace

class TestReportData : public QObject
{
    Q_OBJECT
private slots:
    void timeBeyond_data();
    void timeBeyond();
};

// Limits travel as int and are cast back to AlarmLimit in the test, since the columns hold plain
// types.
void TestReportData::timeBeyond_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<double>("limitValue");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("seconds");
    // NaN is how a row says that the quantity has no value at that time.
    const double gap = std::numeric_limits<double>::quiet_NaN();
    // Rows 0, 1 and 3 are above 7.5. Each lasts 10 s, the last one borrowing its length from the
    // row before it: 30 s.
    QTest::newRow("rows 10 s apart") << int(AlarmLimit::H) << 7.5 << QList<int>{0, 10, 20, 30}
                                     << QList<double>{8, 8, 7, 8} << 30.0;
    // The second row is followed by 590 s of nothing and counts only 60 of them: 10 + 60 + 10 + 10
    // = 90.
    QTest::newRow("a gap counts a minute at most")
        << int(AlarmLimit::H) << 7.5 << QList<int>{0, 10, 600, 610} << QList<double>{8, 8, 8, 8}
        << 90.0;
    // 6.5 equals the limit and counts, 6.6 does not, 6.4 is the last row and takes 10 s: 20 in
    // all.
    QTest::newRow("at the low limit is beyond it")
        << int(AlarmLimit::L) << 6.5 << QList<int>{0, 10, 20} << QList<double>{6.5, 6.6, 6.4}
        << 20.0;
    // 8.99 stays out, while 9.0, exactly at the limit, counts its 5 s.
    QTest::newRow("high high, only above")
        << int(AlarmLimit::HH) << 9.0 << QList<int>{0, 5, 10} << QList<double>{8.99, 9.0, 8} << 5.0;
    QTest::newRow("a missing value counts nothing")
        << int(AlarmLimit::H) << 7.5 << QList<int>{0, 10, 20} << QList<double>{8, gap, 8} << 20.0;
}

void TestReportData::timeBeyond()
{
    QFETCH(int, limit);
    QFETCH(double, limitValue);
    QFETCH(QList<int>, times);
    QFETCH(QList<double>, values);
    QFETCH(double, seconds);
    LogColumns rows;
    rows.beginRun({}, 1);
    for (qsizetype i = 0; i < times.size(); ++i) {
        // The array starts uninitialised, so fill gives the other columns an ordinary number
        // before pH is set.
        std::array<double, LogColumnCount> v;
        v.fill(20);
        v[columnIndex(LogColumn::Ph)] = values[i];
        QVERIFY(rows.append(Base + times[i], v));
    }
    rows.finish();
    // The hour asked for takes in every row, the latest being at 610 s.
    ReportRequest request;
    request.from = QDateTime::fromSecsSinceEpoch(Base);
    request.to = QDateTime::fromSecsSinceEpoch(Base + 3600);
    request.definitions.limits = {
        {Quantity::Ph, AlarmLimit(limit), limitValue, 0.05, 0s, 0s, AlarmPriority::High, false}};
    // The journal is empty, so the seconds can come from the rows alone.
    const ReportSummary s = ReportData::summarise(request, rows, AlarmJournalContents{});
    // A row whose pH is missing still counts as logged.
    QCOMPARE(s.rowsLogged, qint64(times.size()));
    const QuantitySummary &ph = s.quantities.at(0);
    QCOMPARE(ph.quantity, Quantity::Ph);
    QCOMPARE(ph.beyond.size(), 1);
    QCOMPARE(ph.beyond.at(0).seconds, seconds);
}

QTEST_MAIN(TestReportData)
#include "tst_reportdata.moc"
