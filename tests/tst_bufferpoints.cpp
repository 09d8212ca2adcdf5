// SPDX-License-Identifier: GPL-3.0-or-later
// Buffer calibration's points: stable reads, the refusals, the mean taken,
// the fit's own refusals and the result line. The arithmetic: tst_buffers.
#include "calibration/buffercalibration.h"
#include "measure/conversions.h"
#include "measure/textforms.h"
#include "testlocale.h"

#include <QTest>

Q_DECLARE_METATYPE(Buffer)

namespace {

// Ten reads at a value, as the calibration reads give them.
void settleAt(BufferCalibration &cal, double millivolts)
{
    for (int i = 0; i < BufferCalibration::StableReads; ++i)
        cal.addRead(millivolts);
}

} // namespace

class TestBufferPoints : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // message numbers as written here
    void stability();
    void takeIsRefused_data();
    void takeIsRefused();
    void takenPointIsTheMeanOfTheLastReads();
    void slopeOfZeroOrBelowIsRefused();
    void describedLikeAMeter();
};

void TestBufferPoints::stability()
{
    BufferCalibration cal;
    for (int i = 0; i < BufferCalibration::StableReads - 1; ++i)
        cal.addRead(2600);
    QVERIFY(!cal.span());
    QVERIFY(!cal.stable());
    cal.addRead(2600.49);
    QCOMPARE(cal.readsSinceStart(), 10);
    QVERIFY(cal.stable());
    // A span of exactly half a millivolt is not less than it.
    cal.addRead(2599.99);
    QVERIFY(!cal.stable());
    // Only the last ten count: the drift leaves the window.
    settleAt(cal, 2590);
    QVERIFY(cal.stable());
    QCOMPARE(*cal.span(), 0.0);
    // Reads going on again start the count afresh.
    cal.readsStarted();
    QCOMPARE(cal.readsSinceStart(), 0);
    QVERIFY(!cal.span());
}

void TestBufferPoints::takeIsRefused_data()
{
    QTest::addColumn<int>("reads");
    QTest::addColumn<double>("firstMv"); // point 1, taken in 7.00 first; NaN: none
    QTest::addColumn<Buffer>("buffer");  // point 2
    QTest::addColumn<double>("ownPh");   // NaN: none given
    QTest::addColumn<double>("celsius"); // NaN: the field holds no number
    QTest::addColumn<QString>("message");
    QTest::newRow("nine reads") << 9 << qQNaN() << Buffer::Ph4_01 << qQNaN() << 25.0
                                << BufferTexts::tooFewReads(9);
    QTest::newRow("no reads") << 0 << qQNaN() << Buffer::Ph4_01 << qQNaN() << 25.0
                              << QStringLiteral("Wait for 10 calibration reads before taking a "
                                                "point (0 so far).");
    QTest::newRow("no temperature")
        << 10 << qQNaN() << Buffer::Ph4_01 << qQNaN() << qQNaN() << BufferTexts::NoTemperature;
    QTest::newRow("own buffer without its pH")
        << 10 << qQNaN() << Buffer::Own << qQNaN() << 25.0 << BufferTexts::NoOwnPh;
    QTest::newRow("outside the table")
        << 10 << qQNaN() << Buffer::Ph4_01 << qQNaN() << 55.0 << BufferTexts::outsideTable(55);
    QTest::newRow("the same buffer") << 10 << 2600.0 << Buffer::Ph7_00 << qQNaN() << 25.0
                                     << QStringLiteral("Point 1 was taken in the same buffer. "
                                                       "Take each point in a different buffer.");
    QTest::newRow("own buffer labelled as the other")
        << 10 << 2600.0 << Buffer::Own << 7.0 << 25.0 << BufferTexts::sameBuffer(1);
    QTest::newRow("own buffer off the scale") << 10 << qQNaN() << Buffer::Own << 70.0 << 25.0
                                              << QStringLiteral("pH 70 is not on the pH scale (0 "
                                                                "to 14).");
    QTest::newRow("below absolute zero")
        << 10 << qQNaN() << Buffer::Own << 7.0 << -273.15 << BufferTexts::BelowAbsoluteZero;
    QTest::newRow("too close") << 10 << 1805.0 << Buffer::Ph4_01 << qQNaN() << 25.0
                               << BufferTexts::tooClose(1, 5);
}

void TestBufferPoints::takeIsRefused()
{
    QFETCH(int, reads);
    QFETCH(double, firstMv);
    QFETCH(Buffer, buffer);
    QFETCH(double, ownPh);
    QFETCH(double, celsius);
    QFETCH(QString, message);
    const auto given = [](double v) { return qIsNaN(v) ? std::nullopt : std::optional(v); };
    const auto temperature = [](double v) {
        return qIsNaN(v) ? PointTemperature(BufferTexts::NoTemperature) : PointTemperature(v);
    };
    BufferCalibration cal;
    if (!qIsNaN(firstMv)) {
        settleAt(cal, firstMv);
        QVERIFY(!cal.take(0, Buffer::Ph7_00, std::nullopt, 25.0));
        cal.readsStarted();
    }
    for (int i = 0; i < reads; ++i)
        cal.addRead(1800);
    QCOMPARE(cal.refusal(1, buffer, given(ownPh), temperature(celsius)), std::optional(message));
    QCOMPARE(cal.take(1, buffer, given(ownPh), temperature(celsius)), std::optional(message));
    QVERIFY(!cal.point(1));
    // The point itself may be taken again in its own buffer.
    if (!qIsNaN(firstMv) && reads >= BufferCalibration::StableReads)
        QVERIFY(!cal.refusal(0, Buffer::Ph7_00, std::nullopt, 25.0));
}

void TestBufferPoints::takenPointIsTheMeanOfTheLastReads()
{
    BufferCalibration cal;
    cal.addRead(3000); // drifted out of the last ten
    for (int i = 0; i < 5; ++i) {
        cal.addRead(2600.1);
        cal.addRead(2600.3);
    }
    QVERIFY(!cal.take(2, Buffer::Ph4_01, std::nullopt, 14.0));
    const std::optional<TakenPoint> &p = cal.point(2);
    QVERIFY(p);
    QVERIFY(qAbs(p->point.millivolts - 2600.2) < 1e-9);
    QVERIFY(qAbs(p->point.ph - 3.9988) < 1e-9); // the table's pH at 14 degrees
    QCOMPARE(p->point.celsius, 14.0);
    QCOMPARE(p->labelPh, 4.01);

    settleAt(cal, 2400);
    QVERIFY(!cal.take(0, Buffer::Own, 6.5, 14.0));
    QCOMPARE(cal.point(0)->point.ph, 6.5); // the operator's own, at any temperature
    cal.clear(2);
    QVERIFY(!cal.point(2));
    QVERIFY(cal.point(0));
    cal.clearAll();
    QVERIFY(!cal.point(0));
    QCOMPARE(cal.fit(StartupPhSlope).index(), 0u);
    QCOMPARE(std::get<QString>(cal.fit(StartupPhSlope)), BufferTexts::NoPoints);
}

void TestBufferPoints::slopeOfZeroOrBelowIsRefused()
{
    // The probe left in pH 7 while point 2 names 4.01, and read higher: the
    // pH would read mirrored.
    BufferCalibration cal;
    settleAt(cal, 2600);
    QVERIFY(!cal.take(0, Buffer::Ph7_00, std::nullopt, 25.0));
    settleAt(cal, 3000);
    QVERIFY(!cal.take(1, Buffer::Ph4_01, std::nullopt, 25.0));
    QCOMPARE(std::get<QString>(cal.fit(StartupPhSlope)), BufferTexts::SlopeNotPositive);
    // One point keeps a slope that is no slope.
    cal.clear(1);
    QCOMPARE(std::get<QString>(cal.fit(0)), BufferTexts::SlopeNotPositive);
    QVERIFY(std::holds_alternative<BufferFit>(cal.fit(StartupPhSlope)));
}

void TestBufferPoints::describedLikeAMeter()
{
    QCOMPARE(describeFit({2.5777 + 0.0123, 4.5427 * 0.987, std::nullopt}),
             QStringLiteral("Slope 98.7 %, offset +12.3 mV"));
    QCOMPARE(describeFit({2.5777 - 0.0123, 4.5427, 0.0042}),
             QStringLiteral("Slope 100.0 %, offset -12.3 mV, residual 0.004 pH"));
    QCOMPARE(describeFit({2.5777 + 0.2, 4.5427 * 0.9, std::nullopt}),
             QStringLiteral("Slope 90.0 %, offset +200.0 mV\n"
                            "Warning: slope outside 95 to 105 %, offset beyond 136.3 mV; check "
                            "the electrode."));
    // A distance that rounds to nothing has no sign.
    QCOMPARE(describeFit({2.5777 - 0.00004, 4.5427, std::nullopt}),
             QStringLiteral("Slope 100.0 %, offset +0.0 mV"));
    QCOMPARE(describeFit({2.5777, 4.5427 * 1.2, std::nullopt}),
             QStringLiteral("Slope 120.0 %, offset +0.0 mV\n"
                            "Warning: slope outside 95 to 105 %; check the electrode."));
    // In the operator's number form.
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(describeFit({2.5777 + 0.0123, 4.5427 * 0.987, std::nullopt}),
             QStringLiteral("Slope 98,7 %, offset +12,3 mV"));
    QCOMPARE(numberToDecimals(2612.4, 2), QStringLiteral("2612,40")); // no thousands separator
    useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(numberToDecimals(-12612.4, 1), QStringLiteral("-12612.4"));
    // An ASCII minus, as every number the program shows.
    useLocale(QLocale(QLocale::Swedish, QLocale::Sweden));
    QCOMPARE(describeFit({2.5777 - 0.0123, 4.5427, std::nullopt}),
             QStringLiteral("Slope 100,0 %, offset -12,3 mV"));
    useLocale();
}

QTEST_GUILESS_MAIN(TestBufferPoints)
#include "tst_bufferpoints.moc"
