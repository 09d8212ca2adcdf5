// SPDX-License-Identifier: GPL-3.0-or-later
// An electrode's projected life from synthetic histories whose lines were
// worked out by hand, the interval its as-found errors suggest, and the
// suggestion kept in the record where readers of old records pass over it.
#include "calibration/electrodelife.h"
#include "calibration/historyjson.h"
#include "calibration/suggestedinterval.h"
#include "testlocale.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Day 0 of every history and expected date in these tests. It is in UTC, so adding days as seconds
// never meets a daylight saving change.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Builds a record with just the four fields a projection row varies; the rest keep their defaults.
// The day may be a fraction: 6.9 becomes about 596160 seconds, still short of the 604800 in a
// week.
CalibrationRecord rec(const char *electrode, double day, double slope, double offset)
{
    CalibrationRecord r;
    r.time = Start.addSecs(static_cast<qint64>(day * 86400));
    r.electrode = QString::fromLatin1(electrode);
    r.slopePercent = slope;
    r.electrodeOffsetMv = offset;
    return r;
}

// A day after Start, or none (-1).
std::optional<QDateTime> dayAt(double day)
{
    // A negative day stands for "no date", so a row cannot expect a date before Start.
    if (day < 0)
        return std::nullopt;
    return Start.addSecs(static_cast<qint64>(day * 86400));
}

// Equal to within a minute: the line's days come out of a fit.
bool near(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    // One date present and the other missing is a mismatch. Past this check both are set or both
    // are empty, which is why the next line tests only a before it dereferences b.
    if (a.has_value() != b.has_value())
        return false;
    return !a || std::abs(a->secsTo(*b)) < 60;
}

} // namespace

// Checks the path from calibration records to a projected life, and from as-found errors to a
// suggested interval and its place in a saved record. Each test with a _data partner runs once per
// row, so limits and edge cases live in the tables and the test bodies hold only the comparisons.
// The projection and one-pass tests share the record builder and Start. No test depends on what
// another left behind.
class TestElectrodeLife : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so the texts compared below, such as "r = -0.69", are
    // formed under the locale set here.
    void initTestCase() { useLocale(); }
    void projection_data();
    void projection();
    void everyElectrodeInOnePass();
    void confidenceSteps_data();
    void confidenceSteps();
    void suggestion_data();
    void suggestion();
    void suggestionInTheRecord();
};

void TestElectrodeLife::projection_data()
{
    // The values streamed into each row must follow the order and types of these columns. The
    // confidences are int columns, hence the int(C::...) casts in the rows.
    QTest::addColumn<QList<CalibrationRecord>>("records");
    QTest::addColumn<bool>("projected");
    QTest::addColumn<double>("slopePerDay");
    QTest::addColumn<int>("slopeConfidence");
    QTest::addColumn<double>("slopeWarnDay"); // days after the first; -1: none
    QTest::addColumn<double>("slopeFailDay");
    QTest::addColumn<int>("offsetConfidence");
    QTest::addColumn<double>("offsetWarnDay");
    QTest::addColumn<double>("offsetFailDay");
    QTest::addColumn<QString>("slopeBasis");

    using C = LifeConfidence;
    // -0.1 %/day from 99 %: 90 % on day 90, 85 % on day 140; +1/7 mV/day
    // from 0: 30 mV on day 210, 60 mV on day 420.
    QTest::newRow("straight decline")
        << QList<CalibrationRecord>{rec("A", 0, 99, 0), rec("A", 7, 98.3, 1), rec("A", 14, 97.6, 2),
                                    rec("A", 21, 96.9, 3), rec("A", 28, 96.2, 4)}
        << true << -0.1 << int(C::Good) << 90.0 << 140.0 << int(C::Good) << 210.0 << 420.0
        << QStringLiteral("from 5 calibrations over 4 weeks, r = -1.00");
    // x 0..28 by 7, y 99 97 98 96 97: Sxy -35, Sxx 490, Syy 5.2, r -0.693
    // (poor), -1/14 %/day through 98.4 %: 90 % on day 117.6, 85 % on day
    // 187.6. The offset never moved: no line, no date.
    QTest::newRow("noise") << QList<CalibrationRecord>{rec("A", 0, 99, 5), rec("A", 7, 97, 5),
                                                       rec("A", 14, 98, 5), rec("A", 21, 96, 5),
                                                       rec("A", 28, 97, 5)}
                           << true << -1.0 / 14 << int(C::Poor) << 117.6 << 187.6 << int(C::None)
                           << -1.0 << -1.0
                           << QStringLiteral("from 5 calibrations over 4 weeks, r = -0.69");
    // The 21 days are longer than other rows need for a line, so it is the count of two that
    // refuses this one.
    QTest::newRow("too few points")
        << QList<CalibrationRecord>{rec("A", 0, 99, 0), rec("A", 21, 95, 9)} << false << 0.0 << 0
        << -1.0 << -1.0 << 0 << -1.0 << -1.0 << QString();
    // Four points are more than the three that suffice elsewhere, so only the span of 6.9 days can
    // be the reason for no projection.
    QTest::newRow("span under a week")
        << QList<CalibrationRecord>{rec("A", 0, 99, 0), rec("A", 2, 98, 1), rec("A", 4, 97, 2),
                                    rec("A", 6.9, 96, 3)}
        << false << 0.0 << 0 << -1.0 << -1.0 << 0 << -1.0 << -1.0 << QString();
    // +1/7 %/day from 95 %: 105 % (the high failure) on day 70, no warning
    // on that side; r = 1 on three points is one step down. The offset
    // -2/7 mV/day from -2: -30 mV on day 98, -60 mV on day 203.
    QTest::newRow("rising slope") << QList<CalibrationRecord>{rec("A", 0, 95, -2),
                                                              rec("A", 7, 96, -4),
                                                              rec("A", 14, 97, -6)}
                                  << true << 1.0 / 7 << int(C::Reasonable) << -1.0 << 70.0
                                  << int(C::Reasonable) << 98.0 << 203.0
                                  << QStringLiteral("from 3 calibrations over 2 weeks, r = 1.00");
    // A's three (-1/7 %/day from 99: 90 % on day 63, 85 % on day 98), then
    // B put in, rising: B's calibrations bend nothing of A's line.
    QTest::newRow("electrode replaced midway")
        << QList<CalibrationRecord>{rec("A", 0, 99, 0),   rec("A", 7, 98, 0),
                                    rec("A", 14, 97, 0),  rec("B", 21, 101, 12),
                                    rec("B", 28, 102, 1), rec("B", 35, 103, -10)}
        << true << -1.0 / 7 << int(C::Reasonable) << 63.0 << 98.0 << int(C::None) << -1.0 << -1.0
        << QStringLiteral("from 3 calibrations over 2 weeks, r = -1.00");
}

void TestElectrodeLife::projection()
{
    QFETCH(QList<CalibrationRecord>, records);
    QFETCH(bool, projected);
    // The default limits are the ones the rows are worked out with: slope warning at 90 %, failing
    // at 85 % and 105 %, offset warning at 30 mV and failing at 60 mV on either side.
    const std::optional<ElectrodeLife> life =
        projectElectrodeLife(records, QStringLiteral("A"), ElectrodeLimits{});
    QCOMPARE(life.has_value(), projected);
    // Without a projection there is nothing to dereference, and the zeros, -1 days and empty text
    // in such rows are fillers that are never compared.
    if (!projected)
        return;
    QFETCH(double, slopePerDay);
    QFETCH(int, slopeConfidence);
    QFETCH(double, slopeWarnDay);
    QFETCH(double, slopeFailDay);
    QFETCH(int, offsetConfidence);
    QFETCH(double, offsetWarnDay);
    QFETCH(double, offsetFailDay);
    QFETCH(QString, slopeBasis);
    // The rate comes out of a fit, so it is held to an absolute 1e-9. The offset's rate has no
    // column of its own and is checked through its two dates.
    QVERIFY2(std::abs(life->slope.perDay - slopePerDay) < 1e-9,
             qPrintable(QString::number(life->slope.perDay, 'g', 12)));
    QCOMPARE(int(life->slope.confidence), slopeConfidence);
    QCOMPARE(int(life->offset.confidence), offsetConfidence);
    QVERIFY2(near(life->slope.warnAt, dayAt(slopeWarnDay)),
             qPrintable(life->slope.warnAt ? life->slope.warnAt->toString(Qt::ISODate) : "none"));
    QVERIFY2(near(life->slope.failAt, dayAt(slopeFailDay)),
             qPrintable(life->slope.failAt ? life->slope.failAt->toString(Qt::ISODate) : "none"));
    QVERIFY2(near(life->offset.warnAt, dayAt(offsetWarnDay)),
             qPrintable(life->offset.warnAt ? life->offset.warnAt->toString(Qt::ISODate) : "none"));
    QVERIFY2(near(life->offset.failAt, dayAt(offsetFailDay)),
             qPrintable(life->offset.failAt ? life->offset.failAt->toString(Qt::ISODate) : "none"));
    QCOMPARE(life->basis(life->slope), slopeBasis);
    // The earlier warning is the dashboard's one date.
    const std::optional<QDateTime> first = life->firstWarning();
    // With both warnings set the smaller date wins: day 90 against 210 in "straight decline". With
    // one set it is that one, as the offset's day 98 in "rising slope". With neither, the result
    // must be empty too.
    if (life->slope.warnAt && life->offset.warnAt)
        QCOMPARE(*first, std::min(*life->slope.warnAt, *life->offset.warnAt));
    else
        QCOMPARE(first, life->slope.warnAt ? life->slope.warnAt : life->offset.warnAt);
}

void TestElectrodeLife::everyElectrodeInOnePass()
{
    // The same lines as one electrode at a time, whichever order the
    // electrodes' records come in.
    const QList<CalibrationRecord> records{
        rec("A", 0, 99, 0),  rec("B", 1, 100, 2), rec("A", 7, 98, 1), rec("B", 8, 100.5, 3),
        rec("A", 14, 97, 2), rec("B", 15, 99, 1), rec("C", 2, 99, 0), rec("C", 3, 98, 0)};
    const QHash<QString, ElectrodeLife> lives = projectElectrodeLives(records, ElectrodeLimits{});
    QCOMPARE(lives.keys().size(), 2); // C: two calibrations
    for (const char *e : {"A", "B"}) {
        const auto one = projectElectrodeLife(records, QString::fromLatin1(e), ElectrodeLimits{});
        QVERIFY(one);
        // value() returns a temporary; binding it to a const reference keeps it alive to the end
        // of the loop body.
        const ElectrodeLife &all = lives.value(QString::fromLatin1(e));
        QCOMPARE(all.calibrations, one->calibrations);
        QCOMPARE(all.slope.perDay, one->slope.perDay);
        QCOMPARE(all.offset.r, one->offset.r);
        QCOMPARE(all.slope.warnAt, one->slope.warnAt);
    }
}

void TestElectrodeLife::confidenceSteps_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("confidence");
    using C = LifeConfidence;
    // The sign of r does not count, and a step includes its lower bound: 0.5 is already poor, 0.85
    // already good. The size is taken as shown to two decimals, so 0.699 counts as 0.70.
    QTest::newRow("0.49") << 0.49 << 6 << int(C::None);
    QTest::newRow("-0.5") << -0.5 << 6 << int(C::Poor);
    QTest::newRow("0.699") << 0.699 << 6 << int(C::Reasonable); // shown as 0.70
    QTest::newRow("0.84") << 0.84 << 6 << int(C::Reasonable);
    QTest::newRow("-0.85") << -0.85 << 4 << int(C::Good);
    // Three points cost one step: 0.99 drops from good to reasonable, 0.55 from poor to none. The
    // row before shows that four points cost nothing.
    QTest::newRow("0.99 on three") << 0.99 << 3 << int(C::Reasonable);
    QTest::newRow("0.55 on three") << 0.55 << 3 << int(C::None);
}

void TestElectrodeLife::confidenceSteps()
{
    QFETCH(double, r);
    QFETCH(int, points);
    QFETCH(int, confidence);
    QCOMPARE(int(lifeConfidence(r, points)), confidence);
}

void TestElectrodeLife::suggestion_data()
{
    QTest::addColumn<QList<double>>("errors");
    QTest::addColumn<int>("hours");
    // The test turns an empty suggestion into 0 to match this column. In those rows the value of
    // longer is not compared.
    QTest::addColumn<int>("suggested"); // 0: none
    QTest::addColumn<bool>("longer");
    // Three checks within 0.05, the bound included, lengthen the interval by half: 168 * 1.5 =
    // 252.
    QTest::newRow("all within 0.05") << QList<double>{0.01, -0.02, 0.05} << 168 << 252 << true;
    // An error between the two bounds, above 0.05 but not above 0.1, leaves the interval alone.
    QTest::newRow("one just beyond 0.05") << QList<double>{0.01, -0.02, 0.051} << 168 << 0 << false;
    QTest::newRow("only two checks") << QList<double>{0.01, 0.02} << 168 << 0 << false;
    // One error beyond 0.1 of either sign halves the interval, 168 to 84. Unlike lengthening, this
    // does not wait for three checks, as the next row shows.
    QTest::newRow("one beyond 0.1") << QList<double>{0.01, 0.02, -0.101} << 168 << 84 << false;
    QTest::newRow("a single check beyond") << QList<double>{0.2} << 168 << 84 << false;
    QTest::newRow("0.1 is not beyond") << QList<double>{0.1, 0.0, 0.0} << 168 << 0 << false;
    // Errors are listed oldest first and the last three decide. Were the 0.3 counted, the answer
    // would be 84.
    QTest::newRow("older checks left out")
        << QList<double>{0.3, 0.01, 0.02, 0.03} << 168 << 252 << true;
    // Half as much again would be 2700 hours; the result is held to 2160.
    QTest::newRow("at most the longest") << QList<double>{0, 0, 0} << 1800 << 2160 << true;
    QTest::newRow("already the longest") << QList<double>{0, 0, 0} << 2160 << 0 << false;
    // Half of 3 is 1.5 hours, which comes out as 2 whole hours.
    QTest::newRow("half of odd hours") << QList<double>{0.15} << 3 << 2 << false;
    QTest::newRow("already the shortest") << QList<double>{0.15} << 1 << 0 << false;
    QTest::newRow("no checks") << QList<double>{} << 168 << 0 << false;
}

void TestElectrodeLife::suggestion()
{
    QFETCH(QList<double>, errors);
    QFETCH(int, hours);
    QFETCH(int, suggested);
    QFETCH(bool, longer);
    const std::optional<IntervalSuggestion> s = suggestInterval(errors, std::chrono::hours{hours});
    QCOMPARE(s ? int(s->to.count()) : 0, suggested);
    if (s) {
        QCOMPARE(s->change == IntervalSuggestion::Change::Longer, longer);
        QCOMPARE(int(s->from.count()), hours);
    }
}

void TestElectrodeLife::suggestionInTheRecord()
{
    // The middle error is negative and the last is the largest in size, so the text must pick by
    // magnitude and print the sign.
    const auto s = suggestInterval({0.01, -0.02, 0.031}, 168h);
    QVERIFY(s);
    QCOMPARE(s->why(), QStringLiteral("the last 3 as-found errors are all within ±0.05 pH "
                                      "(largest +0.031 pH)"));
    CalibrationRecord r = rec("A", 0, 99, 0);
    r.intervalHours = 252;
    r.intervalAdvice = IntervalAdvice{252, true, s->why()};
    const QByteArray line = recordLine(r);
    // The brace right after the colon ties this check to compact JSON; a space written there would
    // fail it.
    QVERIFY(line.contains("\"interval_suggestion\":{"));
    const std::optional<CalibrationRecord> back = parseRecordLine(line);
    QVERIFY(back && back->intervalAdvice);
    QCOMPARE(back->intervalAdvice->suggestedHours, 252);
    QCOMPARE(back->intervalAdvice->taken, true);
    QCOMPARE(back->intervalAdvice->why, s->why());
    // A record from before suggestions has none, and reads as it did.
    CalibrationRecord old = rec("A", 0, 99, 0);
    const QByteArray oldLine = recordLine(old);
    // Searches for the bare name, so even a null or empty suggestion written to the line would be
    // caught.
    QVERIFY(!oldLine.contains("interval_suggestion"));
    const std::optional<CalibrationRecord> oldBack = parseRecordLine(oldLine);
    QVERIFY(oldBack);
    QVERIFY(!oldBack->intervalAdvice);
    QCOMPARE(oldBack->hash, old.hash);
}

// Runs under a QCoreApplication: these tests calculate and compare text, and need no display.
QTEST_GUILESS_MAIN(TestElectrodeLife)
#include "tst_electrodelife.moc"
