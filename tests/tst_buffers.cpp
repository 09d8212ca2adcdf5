// SPDX-License-Identifier: GPL-3.0-or-later
// Buffer calibration: the buffer table, the fit that inverts the pH
// computation, the electrode's health and the taking of points.
#include "calibration/buffercalibration.h"
#include "calibration/buffers.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"
#include "testlocale.h"

#include <QTest>
#include <vector>

Q_DECLARE_METATYPE(Buffer)
Q_DECLARE_METATYPE(std::vector<BufferPoint>)

namespace {

// Ideal electrode volts per pH at 25 degrees: 0.000198416 V/K * 298.15 K.
constexpr double Nernst25 = 0.0591577304;

// Ten reads at a value, as the calibration reads give them.
void settleAt(BufferCalibration &cal, double millivolts)
{
    for (int i = 0; i < BufferCalibration::StableReads; ++i)
        cal.addRead(millivolts);
}

double phFromRecord(double offset, double slope, const BufferPoint &p)
{
    MeasurementRecord rec;
    rec.PhOffset = offset;
    rec.PhSlope = slope;
    rec.PhTemp = p.celsius;
    StorePhReading(rec, p.millivolts);
    CalcPh(rec);
    return rec.PhValue;
}

} // namespace

class TestBuffers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // message numbers as written here
    void bufferTable_data();
    void bufferTable();
    void fit_data();
    void fit();
    void fitRoundTripsThroughCalcPh_data();
    void fitRoundTripsThroughCalcPh();
    void noSlope_data();
    void noSlope();
    void electrodeHealth_data();
    void electrodeHealth();
    void stability();
    void takeIsRefused_data();
    void takeIsRefused();
    void takenPointIsTheMeanOfTheLastReads();
    void slopeOfZeroOrBelowIsRefused();
    void describedLikeAMeter();
};

void TestBuffers::bufferTable_data()
{
    QTest::addColumn<Buffer>("buffer");
    QTest::addColumn<double>("celsius");
    QTest::addColumn<double>("ph"); // negative: none
    // At the table's rows.
    QTest::newRow("4.01 at 25") << Buffer::Ph4_01 << 25.0 << 4.008;
    QTest::newRow("7.00 at 25") << Buffer::Ph7_00 << 25.0 << 7.00;
    QTest::newRow("10.01 at 25") << Buffer::Ph10_01 << 25.0 << 10.012;
    QTest::newRow("4.01 at 0") << Buffer::Ph4_01 << 0.0 << 4.003;
    QTest::newRow("7.00 at 0") << Buffer::Ph7_00 << 0.0 << 7.12;
    QTest::newRow("10.01 at 50") << Buffer::Ph10_01 << 50.0 << 9.828;
    QTest::newRow("4.01 at 50") << Buffer::Ph4_01 << 50.0 << 4.060;
    QTest::newRow("7.00 at 35") << Buffer::Ph7_00 << 35.0 << 6.99;
    // Between rows: linear in the temperature.
    QTest::newRow("4.01 at 14") << Buffer::Ph4_01 << 14.0 << 3.9988;
    QTest::newRow("7.00 at 14") << Buffer::Ph7_00 << 14.0 << 7.044;
    QTest::newRow("10.01 at 14") << Buffer::Ph10_01 << 14.0 << 10.1302;
    QTest::newRow("4.01 at 27.5") << Buffer::Ph4_01 << 27.5 << 4.0115;
    QTest::newRow("10.01 at 49.9") << Buffer::Ph10_01 << 49.9 << 9.82856;
    // Outside the table, and the operator's own, have none.
    QTest::newRow("below the table") << Buffer::Ph7_00 << -0.1 << -1.0;
    QTest::newRow("above the table") << Buffer::Ph4_01 << 50.1 << -1.0;
    QTest::newRow("no number") << Buffer::Ph4_01 << qQNaN() << -1.0;
    QTest::newRow("own") << Buffer::Own << 25.0 << -1.0;
}

void TestBuffers::bufferTable()
{
    QFETCH(Buffer, buffer);
    QFETCH(double, celsius);
    QFETCH(double, ph);
    const std::optional<double> got = bufferPh(buffer, celsius);
    if (ph < 0) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QVERIFY2(qAbs(*got - ph) < 1e-9, qPrintable(QString::number(*got, 'g', 12)));
}

void TestBuffers::fit_data()
{
    QTest::addColumn<std::vector<BufferPoint>>("points");
    QTest::addColumn<double>("keptSlope");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("residual"); // negative: none

    // 7.000 at 2600 mV is the offset itself; 4.008 lies 2.992 pH below:
    // slope = 0.8 V / (2.992 * 0.0591577304 V) = 4.519776.
    QTest::newRow("two points at 25")
        << std::vector<BufferPoint>{{2600, 7.000, 25}, {1800, 4.008, 25}} << 1.0 << 2.6 << 4.519776
        << -1.0;
    // x = (pH - 7) * 0.000198416 * T: 0.02 * 0.05816665 = 0.001163333 at
    // 20 degrees, 2.966 * 0.06015092 = 0.178407 at 30; slope = 0.81 V /
    // (0.178407 - 0.001163) = 4.570048, offset = 2.59 - slope * 0.001163 =
    // 2.584684.
    QTest::newRow("two points, two temperatures")
        << std::vector<BufferPoint>{{2590, 7.02, 20}, {3400, 9.966, 30}} << 1.0 << 2.584684
        << 4.570048 << -1.0;
    // On the line offset 2.5, slope 4.5 at pH 4, 7 and 10 (x = -3, 0, +3
    // Nernst), the middle point 3 mV high: x is centred, so the slope stays,
    // the offset rises by 1 mV, and the middle point is left 2 mV above the
    // line: 0.002 / (4.5 * 0.0591577304) = 0.0075129 pH.
    QTest::newRow("three points, one off the line")
        << std::vector<BufferPoint>{{1000 * (2.5 - 3 * 4.5 * Nernst25), 4, 25},
                                    {2503, 7, 25},
                                    {1000 * (2.5 + 3 * 4.5 * Nernst25), 10, 25}}
        << 1.0 << 2.501 << 4.5 << 0.0075129;
    QTest::newRow("three points on the line")
        << std::vector<BufferPoint>{{1000 * (2.5 - 3 * 4.5 * Nernst25), 4, 25},
                                    {2500, 7, 25},
                                    {1000 * (2.5 + 3 * 4.5 * Nernst25), 10, 25}}
        << 1.0 << 2.5 << 4.5 << 0.0;
    // One point in pH 7 at 25: the offset is the reading, the slope kept.
    QTest::newRow("one point, pH 7 at 25")
        << std::vector<BufferPoint>{{2590, 7.00, 25}} << 4.5427 << 2.59 << 4.5427 << -1.0;
    // At 20 degrees the buffer is 7.02: 2.59 - 4.5427 * 0.02 * 0.05816665.
    QTest::newRow("one point, pH 7 at 20")
        << std::vector<BufferPoint>{{2590, 7.02, 20}} << 4.5427 << 2.584715 << 4.5427 << -1.0;
}

void TestBuffers::fit()
{
    QFETCH(std::vector<BufferPoint>, points);
    QFETCH(double, keptSlope);
    QFETCH(double, offset);
    QFETCH(double, slope);
    QFETCH(double, residual);
    const std::optional<BufferFit> f = fitBuffers(points, keptSlope);
    QVERIFY(f);
    QVERIFY2(qAbs(f->offset - offset) < 1e-6, qPrintable(QString::number(f->offset, 'g', 10)));
    QVERIFY2(qAbs(f->slope - slope) < 1e-6, qPrintable(QString::number(f->slope, 'g', 10)));
    if (residual < 0) {
        QVERIFY(!f->worstResidualPh);
    } else {
        QVERIFY(f->worstResidualPh);
        QVERIFY2(qAbs(*f->worstResidualPh - residual) < 1e-6,
                 qPrintable(QString::number(*f->worstResidualPh, 'g', 10)));
    }
}

void TestBuffers::fitRoundTripsThroughCalcPh_data()
{
    QTest::addColumn<std::vector<BufferPoint>>("points");
    QTest::newRow("7 and 4 at 25")
        << std::vector<BufferPoint>{{2600, 7.000, 25}, {1821.2, 4.008, 25}};
    QTest::newRow("7 and 10 at 14")
        << std::vector<BufferPoint>{{2577.7, 7.044, 14}, {3340.5, 10.1302, 14}};
    QTest::newRow("4 and 10, two temperatures")
        << std::vector<BufferPoint>{{1700, 3.999, 15}, {3450.25, 9.889, 40}};
    QTest::newRow("a weak electrode")
        << std::vector<BufferPoint>{{2500, 7.0, 25}, {2400, 4.008, 25}};
    QTest::newRow("one point") << std::vector<BufferPoint>{{2650.5, 7.02, 20}};
}

void TestBuffers::fitRoundTripsThroughCalcPh()
{
    QFETCH(std::vector<BufferPoint>, points);
    const std::optional<BufferFit> f = fitBuffers(points, StartupPhSlope);
    QVERIFY(f);
    for (const BufferPoint &p : points) {
        const double ph = phFromRecord(f->offset, f->slope, p);
        QVERIFY2(qAbs(ph - p.ph) < 0.001,
                 qPrintable(QStringLiteral("%1 for %2").arg(ph).arg(p.ph)));
    }
}

void TestBuffers::noSlope_data()
{
    QTest::addColumn<std::vector<BufferPoint>>("points");
    QTest::newRow("none") << std::vector<BufferPoint>{};
    QTest::newRow("the same millivolts")
        << std::vector<BufferPoint>{{2600, 7, 25}, {2600, 4.008, 25}};
    QTest::newRow("the same pH and temperature")
        << std::vector<BufferPoint>{{2600, 7, 25}, {1800, 7, 25}};
    QTest::newRow("pH 7 twice, other temperatures")
        << std::vector<BufferPoint>{{2600, 7, 25}, {1800, 7, 40}};
}

void TestBuffers::noSlope()
{
    QFETCH(std::vector<BufferPoint>, points);
    QVERIFY(!fitBuffers(points, StartupPhSlope));
}

void TestBuffers::electrodeHealth_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("offsetMv");
    QTest::addColumn<bool>("slopeAccepted");
    QTest::addColumn<bool>("offsetAccepted");
    QTest::newRow("built in") << 2.5777 << 4.5427 << 100.0 << 0.0 << true << true;
    QTest::newRow("95 %") << 2.5777 << 4.5427 * 0.95 << 95.0 << 0.0 << true << true;
    QTest::newRow("just below 95 %") << 2.5777 << 4.5427 * 0.949 << 94.9 << 0.0 << false << true;
    QTest::newRow("105 %") << 2.5777 << 4.5427 * 1.05 << 105.0 << 0.0 << true << true;
    QTest::newRow("just above 105 %") << 2.5777 << 4.5427 * 1.051 << 105.1 << 0.0 << false << true;
    QTest::newRow("swapped buffers") << 2.5777 << -4.5427 << -100.0 << 0.0 << false << true;
    // 30 mV at the electrode is 136.281 mV at the module.
    QTest::newRow("offset 136 mV high") << 2.7139 << 4.5427 << 100.0 << 136.2 << true << true;
    QTest::newRow("offset 137 mV low") << 2.4407 << 4.5427 << 100.0 << -137.0 << true << false;
    QTest::newRow("offset 137 mV high") << 2.7147 << 4.5427 << 100.0 << 137.0 << true << false;
}

void TestBuffers::electrodeHealth()
{
    QFETCH(double, offset);
    QFETCH(double, slope);
    QFETCH(double, percent);
    QFETCH(double, offsetMv);
    QFETCH(bool, slopeAccepted);
    QFETCH(bool, offsetAccepted);
    const ElectrodeHealth h = judgeElectrode(offset, slope);
    QVERIFY(qAbs(h.slopePercent - percent) < 1e-9);
    QVERIFY(qAbs(h.offsetMv - offsetMv) < 1e-9);
    QCOMPARE(h.slopeAccepted, slopeAccepted);
    QCOMPARE(h.offsetAccepted, offsetAccepted);
}

void TestBuffers::stability()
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

void TestBuffers::takeIsRefused_data()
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

void TestBuffers::takeIsRefused()
{
    QFETCH(int, reads);
    QFETCH(double, firstMv);
    QFETCH(Buffer, buffer);
    QFETCH(double, ownPh);
    QFETCH(double, celsius);
    QFETCH(QString, message);
    const auto given = [](double v) { return qIsNaN(v) ? std::nullopt : std::optional(v); };
    BufferCalibration cal;
    if (!qIsNaN(firstMv)) {
        settleAt(cal, firstMv);
        QVERIFY(!cal.take(0, Buffer::Ph7_00, std::nullopt, 25));
        cal.readsStarted();
    }
    for (int i = 0; i < reads; ++i)
        cal.addRead(1800);
    QCOMPARE(cal.refusal(1, buffer, given(ownPh), given(celsius)), std::optional(message));
    QCOMPARE(cal.take(1, buffer, given(ownPh), given(celsius)), std::optional(message));
    QVERIFY(!cal.point(1));
    // The point itself may be taken again in its own buffer.
    if (!qIsNaN(firstMv) && reads >= BufferCalibration::StableReads)
        QVERIFY(!cal.refusal(0, Buffer::Ph7_00, std::nullopt, 25));
}

void TestBuffers::takenPointIsTheMeanOfTheLastReads()
{
    BufferCalibration cal;
    cal.addRead(3000); // drifted out of the last ten
    for (int i = 0; i < 5; ++i) {
        cal.addRead(2600.1);
        cal.addRead(2600.3);
    }
    QVERIFY(!cal.take(2, Buffer::Ph4_01, std::nullopt, 14));
    const std::optional<TakenPoint> &p = cal.point(2);
    QVERIFY(p);
    QVERIFY(qAbs(p->point.millivolts - 2600.2) < 1e-9);
    QVERIFY(qAbs(p->point.ph - 3.9988) < 1e-9); // the table's pH at 14 degrees
    QCOMPARE(p->point.celsius, 14.0);
    QCOMPARE(p->labelPh, 4.01);

    settleAt(cal, 2400);
    QVERIFY(!cal.take(0, Buffer::Own, 6.5, 14));
    QCOMPARE(cal.point(0)->point.ph, 6.5); // the operator's own, at any temperature
    cal.clear(2);
    QVERIFY(!cal.point(2));
    QVERIFY(cal.point(0));
    cal.clearAll();
    QVERIFY(!cal.point(0));
    QCOMPARE(cal.fit(StartupPhSlope).index(), 0u);
    QCOMPARE(std::get<QString>(cal.fit(StartupPhSlope)), BufferTexts::NoPoints);
}

void TestBuffers::slopeOfZeroOrBelowIsRefused()
{
    // The probe left in pH 7 while point 2 names 4.01, and read higher: the
    // pH would read mirrored.
    BufferCalibration cal;
    settleAt(cal, 2600);
    QVERIFY(!cal.take(0, Buffer::Ph7_00, std::nullopt, 25));
    settleAt(cal, 3000);
    QVERIFY(!cal.take(1, Buffer::Ph4_01, std::nullopt, 25));
    QCOMPARE(std::get<QString>(cal.fit(StartupPhSlope)), BufferTexts::SlopeNotPositive);
    // One point keeps a slope that is no slope.
    cal.clear(1);
    QCOMPARE(std::get<QString>(cal.fit(0)), BufferTexts::SlopeNotPositive);
    QVERIFY(std::holds_alternative<BufferFit>(cal.fit(StartupPhSlope)));
}

void TestBuffers::describedLikeAMeter()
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

QTEST_GUILESS_MAIN(TestBuffers)
#include "tst_buffers.moc"
