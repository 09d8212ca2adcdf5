// SPDX-License-Identifier: GPL-3.0-or-later
// A total judged by how fast it grows: its hour of readings, over pauses and
// resets.
#include "alarms/alarmdefinitions.h"
#include "alarms/alarmengine.h"
#include "alarmsteps.h"
#include "fakeclock.h"
#include "testlocale.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestHourlyRate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void hourlyRateOfTheTotal_data();
    void hourlyRateOfTheTotal();
};

void TestHourlyRate::hourlyRateOfTheTotal_data()
{
    QTest::addColumn<AlarmDefinitions>("definitions");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected");
    const auto on = [](AlarmLimit side, double litresPerHour) {
        return only({limit(side, litresPerHour, 0, 0s, 0s, false, Quantity::TotalLiters)});
    };
    // A reading a second, as the program takes them; 120 L/h is 2 L/min.
    QTest::newRow("judged once an hour lies behind")
        << on(AlarmLimit::H, 100) << total(0, 3600, 1, 500, 120)
        << QStringList{"3600 total_lph_h raised > active unacknowledged"};
    QTest::newRow("nothing judged before")
        << on(AlarmLimit::H, 100) << total(0, 3599, 1, 500, 120) << QStringList{};
    // The pump stops at 2 h: the hour behind holds less and less; 30 L is
    // a quarter of an hour of flow, 45 minutes after the stop.
    QTest::newRow("a supply that stopped")
        << on(AlarmLimit::L, 30) << total(0, 7200, 1, 0, 120) + total(7201, 12000, 1, 240, 0)
        << QStringList{"9900 total_lph_l raised > active unacknowledged"};
    QTest::newRow("a leak: the total grows faster")
        << on(AlarmLimit::H, 200) << total(0, 3600, 1, 0, 120) + total(3601, 9000, 1, 120.03, 300)
        << QStringList{"5220 total_lph_h raised > active unacknowledged"};
    // A totaliser reset is no flow gone backwards: the total counts on from
    // where it was, and nothing waits for a new hour.
    QTest::newRow("the totaliser reset, the flow steady")
        << on(AlarmLimit::L, 60) << total(0, 3600, 1, 900, 120) + total(3601, 7000, 1, 0.03, 120)
        << QStringList{};
    QTest::newRow("the totaliser reset, then the flow stops")
        << on(AlarmLimit::H, 100)
        << total(0, 3600, 1, 0, 120) + total(3601, 5400, 1, 0.03, 120) + total(5401, 9000, 1, 60, 0)
        << QStringList{"3600 total_lph_h raised > active unacknowledged",
                       "6000 total_lph_h returned > returned unacknowledged"};
    // A reading a hair below zero takes a hundredth off the total: that is
    // no reset worth the whole total.
    QTest::newRow("a total a hundredth lower")
        << on(AlarmLimit::HH, 1000)
        << total(0, 3600, 1, 5000, 120) + QStringLiteral("3601 5119.99;") +
               total(3602, 7200, 1, 5120.02, 120)
        << QStringList{};
    // Two hours without a reading (the line lost): the total stood still,
    // and so does its hour of readings.
    QTest::newRow("a pause is no drop in the flow")
        << on(AlarmLimit::L, 60) << total(0, 3600, 1, 0, 120) + total(10800, 14400, 1, 120, 120)
        << QStringList{};
    QTest::newRow("after a pause the hour reaches back over it")
        << on(AlarmLimit::L, 30) << total(0, 3600, 1, 0, 120) + total(10800, 14400, 1, 120, 0)
        << QStringList{"13499 total_lph_l raised > active unacknowledged"};
    // The clock set back half an hour at 1 h; the flow rises to 150 L/h.
    QTest::newRow("the clock steps back")
        << on(AlarmLimit::H, 130) << total(0, 3600, 1, 0, 120) + total(1800, 5400, 1, 120.04, 150)
        << QStringList{"2999 total_lph_h raised > active unacknowledged"};
}

void TestHourlyRate::hourlyRateOfTheTotal()
{
    QFETCH(AlarmDefinitions, definitions);
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(transitionsOf(definitions, steps, Quantity::TotalLiters), expected);
    // The total's own staleness is the flow's: no alarm of its own.
    FakeClock clock;
    AlarmEngine engine(clock);
    engine.setDefinitions(definitions);
    QVERIFY(!engine.status(QStringLiteral("stale_total_l")));
    QVERIFY(engine.status(QStringLiteral("stale_flow_lpm")));
}

QTEST_GUILESS_MAIN(TestHourlyRate)
#include "tst_hourlyrate.moc"
