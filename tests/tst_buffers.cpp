// SPDX-License-Identifier: GPL-3.0-or-later
// Buffer calibration's arithmetic: the buffer table, the fit that inverts the
// pH computation, the electrode's health. Taking points: tst_bufferpoints.
#include "calibration/buffers.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "testlocale.h"

#include <QTest>
#include <vector>

Q_DECLARE_METATYPE(Buffer)
Q_DECLARE_METATYPE(std::vector<BufferPoint>)

namespace {

// Ideal electrode volts per pH at 25 degrees: 0.000198416 V/K * 298.15 K.
constexpr double Nernst25 = 0.0591577304;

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

QTEST_GUILESS_MAIN(TestBuffers)
#include "tst_buffers.moc"
