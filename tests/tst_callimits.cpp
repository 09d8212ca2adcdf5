// SPDX-License-Identifier: GPL-3.0-or-later
// The electrode limits: their boundaries, the settings they come from, and
// a result beyond them that needs a note.
#include "calibration/electrodelimits.h"
#include "calwindowfixture.h"
#include "fakeserialcomm.h"
#include "settings/settings.h"
#include "tempsettings.h"

#include <QLineEdit>
#include <QTest>

// Checks how an electrode's slope and offset become Pass, Warn or Fail under the default limits,
// how stored settings replace those limits, and when a result may be applied. The first two tests
// are table-driven: the method ending in _data fills the rows, and Qt Test runs its partner once
// for each. The last one opens a calibration window through a fixture and asks its session about
// two fits, first without a note and then with one typed into the window.
class TestCalLimits : public QObject
{
    Q_OBJECT

private slots:
    void limitsAtTheirBoundaries_data();
    void limitsAtTheirBoundaries();
    void limitsFromTheSettings_data();
    void limitsFromTheSettings();
    void applyBeyondFailNeedsANote();
};

void TestCalLimits::limitsAtTheirBoundaries_data()
{
    QTest::addColumn<double>("slopePercent");
    QTest::addColumn<double>("electrodeOffsetMv");
    QTest::addColumn<Verdict>("slope");
    QTest::addColumn<Verdict>("offset");

    QTest::newRow("ideal") << 100.0 << 0.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("slope 105.0") << 105.0 << 0.0 << Verdict::Pass << Verdict::Pass;
    // Values are judged as shown, to one decimal: 105.04 counts as 105.0 and passes, 105.1 fails.
    // The high side has no warning band, while the low side warns from 89.9 down to 85.0.
    QTest::newRow("slope 105.04 shows 105.0") << 105.04 << 0.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("slope 105.1") << 105.1 << 0.0 << Verdict::Fail << Verdict::Pass;
    QTest::newRow("slope 90.0") << 90.0 << 0.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("slope 89.9") << 89.9 << 0.0 << Verdict::Warn << Verdict::Pass;
    QTest::newRow("slope 85.0") << 85.0 << 0.0 << Verdict::Warn << Verdict::Pass;
    QTest::newRow("slope 84.9") << 84.9 << 0.0 << Verdict::Fail << Verdict::Pass;
    QTest::newRow("slope 0") << 0.0 << 0.0 << Verdict::Fail << Verdict::Pass;
    QTest::newRow("offset +30.0") << 100.0 << 30.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("offset +30.1") << 100.0 << 30.1 << Verdict::Pass << Verdict::Warn;
    QTest::newRow("offset -30.0") << 100.0 << -30.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("offset -30.1") << 100.0 << -30.1 << Verdict::Pass << Verdict::Warn;
    QTest::newRow("offset +60.0") << 100.0 << 60.0 << Verdict::Pass << Verdict::Warn;
    QTest::newRow("offset +60.1") << 100.0 << 60.1 << Verdict::Pass << Verdict::Fail;
    QTest::newRow("offset -60.1") << 100.0 << -60.1 << Verdict::Pass << Verdict::Fail;
}

void TestCalLimits::limitsAtTheirBoundaries()
{
    QFETCH(double, slopePercent);
    QFETCH(double, electrodeOffsetMv);
    const ElectrodeLimits defaults;
    // From the coefficients as the window holds them: the module shows the
    // electrode amplified by the built-in slope.
    const double offset = StartupPhOffset + electrodeOffsetMv * StartupPhSlope / 1000;
    // 90 % becomes 0.9 times the built-in slope; likewise 30 mV above adds 0.030 times that slope
    // to the built-in offset. checkElectrode() has to turn both back into per cent and millivolts.
    const double slope = StartupPhSlope * slopePercent / 100;
    const ElectrodeCheck c = checkElectrode(offset, slope, defaults);
    QTEST(c.slope, "slope");
    QTEST(c.offset, "offset");
    // The larger value is the worse verdict only while the enumerators stand in the order Pass,
    // Warn, Fail.
    QCOMPARE(c.overall(), std::max(c.slope, c.offset));
}

void TestCalLimits::limitsFromTheSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("offsetWarnMv"); // what holds afterwards
    QTest::addColumn<bool>("problem");

    QTest::newRow("nothing stored") << QString() << QVariant() << 30.0 << false;
    QTest::newRow("a number") << SettingKeys::OffsetWarnMv.name << QVariant(25.0) << 25.0 << false;
    QTest::newRow("a number as text")
        << SettingKeys::OffsetWarnMv.name << QVariant("20.5") << 20.5 << false;
    QTest::newRow("no number") << SettingKeys::OffsetWarnMv.name << QVariant("lots") << 30.0
                               << true;
    // 70 lies above the default fail limit of 60, so the default of 30 holds instead and the
    // problem is reported.
    QTest::newRow("warn beyond fail")
        << SettingKeys::OffsetWarnMv.name << QVariant(70.0) << 30.0 << true;
    // The offset limit is 30 here with or without the stored value, so the problem flag is what
    // this row tests.
    QTest::newRow("slope high below low")
        << SettingKeys::SlopeHighPercent.name << QVariant(80.0) << 30.0 << true;
}

void TestCalLimits::limitsFromTheSettings()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    TempSettings temp;
    Settings settings;
    // An empty key leaves the settings untouched, so the first row sees the plain defaults. The
    // rows carry only the key's name; the group it belongs to is added here.
    if (!key.isEmpty())
        settings.setValue(SettingKey{SettingKeys::CalibrationLimitsGroup, key, {}}, value);
    QString problem;
    const ElectrodeLimits l = ElectrodeLimits::load(settings, &problem);
    QTEST(l.offsetWarnMv, "offsetWarnMv");
    QTEST(!problem.isEmpty(), "problem");
}

void TestCalLimits::applyBeyondFailNeedsANote()
{
    TempSettings temp;
    CalWindowFixture<FakeSerialComm> f;
    f.open();
    // 70 mV at the electrode: beyond the fail limit.
    const BufferFit failing{StartupPhOffset + 70 * StartupPhSlope / 1000, StartupPhSlope, {}};
    // 45 mV lies between the limits of 30 and 60, so it only warns and needs no note. Both fits
    // have the built-in slope, 100 %, which leaves the offset alone to decide.
    const BufferFit warning{StartupPhOffset + 45 * StartupPhSlope / 1000, StartupPhSlope, {}};
    QCOMPARE(f.session.applyRefusal(warning), std::nullopt);
    const std::optional<QString> refused = f.session.applyRefusal(failing);
    QVERIFY(refused);
    QVERIFY2(refused->contains(QStringLiteral("type a note")), qPrintable(*refused));
    // Blanks do not count as a note: the same fit is still refused, until real text stands in the
    // field.
    f.child<QLineEdit>("txtNote")->setText(QStringLiteral("   "));
    QVERIFY(f.session.applyRefusal(failing));
    f.child<QLineEdit>("txtNote")->setText(QStringLiteral("Spare electrode on order"));
    QCOMPARE(f.session.applyRefusal(failing), std::nullopt);
}

QTEST_MAIN(TestCalLimits)
#include "tst_callimits.moc"
