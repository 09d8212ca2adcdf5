// SPDX-License-Identifier: GPL-3.0-or-later
// Module values into engineering values.
#include "measure/conversions.h"
#include "measure/measurementrecord.h"

#include <QTest>
#include <limits>

// Checks the arithmetic that turns raw module readings into flow, litres and pH, all of it passed
// through the fields of one MeasurementRecord. A flow reading is added to the running pulse total,
// from which the litres are worked out anew. For pH the order matters: temperature, offset, slope
// and volts must be in the record before CalcPh reads them. Flow figures are rounded to two
// decimals and pH to four, and the tables hold the rounded values.
class TestConversions : public QObject
{
    Q_OBJECT

private slots:
    void calcFlow_data();
    void calcFlow();
    void totaliserResetTakesEffectAtNextReading();
    void calcPh_data();
    void calcPh();
    void calcPhNeverStoresNonFinite_data();
    void calcPhNeverStoresNonFinite();
    void takePhTemp_data();
    void takePhTemp();
    void optThermIgnoresOtherIndexes();
};

void TestConversions::calcFlow_data()
{
    QTest::addColumn<double>("pulseTotalBefore");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("flowHz");
    QTest::addColumn<double>("litersPerMin");
    QTest::addColumn<double>("pulseTotal");
    QTest::addColumn<double>("totalLiters");

    // 90000 / 115 = 782.609, rounded to 782.61 litres a minute, and 90000 / 6900 = 13.043, rounded
    // to 13.04 litres.
    QTest::newRow("limit itself accepted")
        << 0.0 << 90000.0 << 90000.0 << 782.61 << 90000.0 << 13.04;
    // A reading over the limit counts as 0 and is not clamped to 90000, so it adds no pulses and
    // the total stays at 6900.
    QTest::newRow("above limit reads 0") << 6900.0 << 90000.5 << 0.0 << 0.0 << 6900.0 << 1.0;
    // 6900 pulses make a litre, which is 115 a second for 60 seconds. One reading adds 115 / 6900
    // = 0.0167, shown as 0.02.
    QTest::newRow("115 Hz is one litre a minute") << 0.0 << 115.0 << 115.0 << 1.0 << 115.0 << 0.02;
    QTest::newRow("1000 Hz from zero") << 0.0 << 1000.0 << 1000.0 << 8.7 << 1000.0 << 0.14;
    QTest::newRow("total of 6900 is one litre") << 6900.0 << 0.0 << 0.0 << 0.0 << 6900.0 << 1.0;
    // The new reading joins the old total before the division: 2000 / 6900 = 0.2899, shown as
    // 0.29.
    QTest::newRow("accumulates") << 1000.0 << 1000.0 << 1000.0 << 8.7 << 2000.0 << 0.29;
}

void TestConversions::calcFlow()
{
    QFETCH(double, pulseTotalBefore);
    QFETCH(double, frequency);
    QFETCH(double, flowHz);
    QFETCH(double, litersPerMin);
    QFETCH(double, pulseTotal);
    QFETCH(double, totalLiters);

    MeasurementRecord rec;
    rec.PulseTotal = pulseTotalBefore;
    CalcFlow(rec, frequency);
    // Exact comparisons: the rounded values must be the doubles nearest the
    // decimal figures, as a read-out would print them.
    QVERIFY(rec.FlowHz == flowHz);
    // On failure the value is printed with 17 digits, enough to tell neighbouring doubles apart.
    QVERIFY2(rec.LitersPerMin == litersPerMin,
             qPrintable(QString::number(rec.LitersPerMin, 'g', 17)));
    QVERIFY(rec.PulseTotal == pulseTotal);
    QVERIFY2(rec.TotalLiters == totalLiters, qPrintable(QString::number(rec.TotalLiters, 'g', 17)));
}

void TestConversions::totaliserResetTakesEffectAtNextReading()
{
    MeasurementRecord rec;
    CalcFlow(rec, 6900);
    CalcFlow(rec, 6900);
    QCOMPARE(rec.TotalLiters, 2.0);
    // Clearing the pulses leaves TotalLiters at 2.0 until the next CalcFlow, which starts again
    // from 0: 1000 / 6900 gives 0.14.
    rec.PulseTotal = 0; // the reset button
    QCOMPARE(rec.TotalLiters, 2.0);
    CalcFlow(rec, 1000);
    QCOMPARE(rec.TotalLiters, 0.14);
}

void TestConversions::calcPh_data()
{
    QTest::addColumn<double>("millivolts");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("ph");

    QTest::newRow("2800 mV at 25 degrees")
        << 2800.0 << 25.0 << StartupPhOffset << StartupPhSlope << 7.8272;
    // The distance from pH 7 shrinks as absolute temperature rises: 0.9029 at 273.15 K becomes
    // 0.9029 * 273.15 / 298.15 = 0.8272 at 25 degrees.
    QTest::newRow("2800 mV at 0 degrees")
        << 2800.0 << 0.0 << StartupPhOffset << StartupPhSlope << 7.9029;
    // With no difference from the offset the result is 7 whatever the temperature or slope.
    QTest::newRow("volts equal to offset")
        << 2577.7 << 18.0 << StartupPhOffset << StartupPhSlope << 7.0;
    QTest::newRow("below offset is acid")
        << 2300.0 << 25.0 << StartupPhOffset << StartupPhSlope << 5.9666;
    // Turning the slope's sign mirrors the result about 7: 7 + 0.8272 becomes 7 - 0.8272 = 6.1728.
    QTest::newRow("negative slope")
        << 2800.0 << 25.0 << StartupPhOffset << -StartupPhSlope << 6.1728;
}

void TestConversions::calcPh()
{
    QFETCH(double, millivolts);
    QFETCH(double, temperature);
    QFETCH(double, offset);
    QFETCH(double, slope);
    QFETCH(double, ph);

    MeasurementRecord rec;
    rec.PhOffset = offset;
    rec.PhSlope = slope;
    rec.PhTemp = temperature;
    // Must come before CalcPh, as it fills in the volts the calculation works from.
    StorePhReading(rec, millivolts);
    QCOMPARE(rec.PhMillivolts, millivolts);
    QCOMPARE(rec.PhVolts, millivolts / 1000);
    CalcPh(rec);
    QVERIFY2(rec.PhValue == ph, qPrintable(QString::number(rec.PhValue, 'g', 17)));
}

void TestConversions::calcPhNeverStoresNonFinite_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("slope");

    QTest::newRow("slope 0") << 2.8 << 25.0 << 0.0;
    // At the offset the division is 0 / 0, which gives NaN, where the row above gives infinity.
    // Both must be caught.
    QTest::newRow("slope 0 at offset") << 2.5777 << 25.0 << 0.0;
    // The absolute temperature is 0 here, so the divisor is 0 although the slope is not.
    QTest::newRow("absolute zero") << 2.8 << -273.15 << StartupPhSlope;
    QTest::newRow("overflow") << std::numeric_limits<double>::max() << 25.0 << 1e-300;
}

void TestConversions::calcPhNeverStoresNonFinite()
{
    QFETCH(double, volts);
    QFETCH(double, temperature);
    QFETCH(double, slope);

    MeasurementRecord rec;
    rec.PhOffset = StartupPhOffset;
    rec.PhSlope = slope;
    rec.PhTemp = temperature;
    rec.PhVolts = volts;
    // An earlier good value that differs from both 0 and the neutral 7, so a reset to either would
    // show.
    rec.PhValue = 6.5;
    CalcPh(rec);
    QCOMPARE(rec.PhValue, 6.5);
}

void TestConversions::takePhTemp_data()
{
    QTest::addColumn<qint16>("optionIndex");
    QTest::addColumn<double>("expected");
    QTest::newRow("T-1") << qint16(0) << 11.0;
    QTest::newRow("T-2") << qint16(1) << 22.0;
    QTest::newRow("T-3") << qint16(2) << 33.0;
}

void TestConversions::takePhTemp()
{
    QFETCH(qint16, optionIndex);
    QFETCH(double, expected);
    MeasurementRecord rec;
    rec.ThermSelect = 1;
    // Three different values, so the result tells which thermistor was taken.
    rec.Therm1 = 11;
    rec.Therm2 = 22;
    rec.Therm3 = 33;
    // The option index counts from 0 while the thermistors count from 1. The choice has to be made
    // before TakePhTemp copies the chosen value into PhTemp.
    optTherm_Click(rec, optionIndex);
    TakePhTemp(rec);
    QCOMPARE(rec.PhTemp, expected);
}

void TestConversions::optThermIgnoresOtherIndexes()
{
    MeasurementRecord rec;
    rec.ThermSelect = 2;
    // Just below the range, just above it and far beyond. The earlier choice of 2 must stand each
    // time, neither clamped nor reset.
    for (qint16 index : {qint16(-1), qint16(3), qint16(100)}) {
        optTherm_Click(rec, index);
        QCOMPARE(rec.ThermSelect, qint16(2));
    }
}

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
