// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window reading the module simulator through the real port.
#include "calwindowfixture.h"
#include "link/qtserialcomm.h"
#include "link/readmodule.h"
#include "modsimprocess.h"
#include "realtime.h"
#include "syncwait.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "ui/widgets/twostatebutton.h"

namespace {

using Fixture = CalWindowFixture<QtSerialComm>;

QString readAddressOne(Fixture &f)
{
    // The calibration reads hold the line now and then: wait for it.
    ReadResult r{ReadResult::Busy, {}};
    while (r.outcome == ReadResult::Busy)
        r = sync(ReadModule(f.link, u'1'));
    return r.outcome == ReadResult::ValueRead ? r.field : QStringLiteral("<no value>");
}

} // namespace

class TestCalModsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void calibrationModuleAtTheCalibrationLine();
};

void TestCalModsim::calibrationModuleAtTheCalibrationLine()
{
    TempSettings settings;
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QCOMPARE(sim.command(QStringLiteral("value c 2577.7")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("value 1 21.5")), QStringLiteral("ok"));

    Fixture f;
    QVERIFY(f.link.OpenPort().ok());
    QCOMPARE(readAddressOne(f), QStringLiteral("00021.50"));

    f.open();
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    QCOMPARE(f.comm.settings(), LineConstants::CalibrationSettings);
    QTRY_COMPARE_WITH_TIMEOUT(f.display.readouts.value(Readout::mV), QStringLiteral("2577.7"),
                              RealTimeMarginMs);
    QCOMPARE(f.display.readouts.value(Readout::pH), QStringLiteral("7"));
    QCOMPARE(f.display.readouts.value(Readout::Temp), QStringLiteral("14"));

    // Once a second: a new value shows at a following read.
    QCOMPARE(sim.command(QStringLiteral("value c 2600")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(f.display.readouts.value(Readout::mV), QStringLiteral("2600"),
                              RealTimeMarginMs);
    // At 9600 address 1 is the calibration module; the thermistor stays silent.
    QCOMPARE(readAddressOne(f), QStringLiteral("02600.00"));

    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 5000);
    QVERIFY(f.comm.isOpen());
    QCOMPARE(f.comm.settings(), LineConstants::NormalSettings);
    QCOMPARE(readAddressOne(f), QStringLiteral("00021.50"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestCalModsim)
#include "tst_calmodsim.moc"
