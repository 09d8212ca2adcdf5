// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window reading the module simulator through the real port.
#include "calwindowfixture.h"
#include "link/qtserialcomm.h"
#include "link/readmodule.h"
#include "measure/textforms.h"
#include "modsimprocess.h"
#include "realtime.h"
#include "syncwait.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "ui/widgets/twostatebutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Fixture = CalWindowFixture<QtSerialComm>;

QString readAddressOne(Fixture &f)
{
    // The calibration reads hold the line now and then: the read waits its turn.
    const ReadResult r = sync(ReadModule(f.link, u'1'));
    return r.outcome == ReadResult::ValueRead ? r.field : QStringLiteral("<no value>");
}

// The simulator's calibration module answers millivolts, and the window's
// calibration reads have given ten of them since.
void holdFor10Reads(Fixture &f, ModsimProcess &sim, const QString &millivolts)
{
    QCOMPARE(sim.command(QStringLiteral("value c ") + millivolts), QStringLiteral("ok"));
    const int from = f.session.buffers().readsSinceStart();
    // One more than ten: a read may have been on its way at the change.
    QTRY_VERIFY_WITH_TIMEOUT(f.session.buffers().readsSinceStart() >= from + 11 &&
                                 f.session.buffers().stable(),
                             20 * RealTimeMarginMs);
    QCOMPARE(numberToText(f.rec.PhMillivolts), millivolts);
}

void click(Fixture &f, const char *name)
{
    auto *button = f.child<QPushButton>(name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestCalModsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void calibrationModuleAtTheCalibrationLine();
    void buffersTakenAppliedAndSaved();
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

void TestCalModsim::buffersTakenAppliedAndSaved()
{
    TempSettings settings;
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    // A probe with offset 2.6 V and slope 4.4 at 25 degrees: 2600 mV in the
    // 7.00 buffer (pH 7.000), and in the 4.01 one (pH 4.008) 2.6 V less
    // 4.4 * 2.992 * 0.0591577 V, which the module gives as 1821.20 mV.
    QCOMPARE(sim.command(QStringLiteral("value c 2600")), QStringLiteral("ok"));
    {
        Fixture f;
        QVERIFY(f.link.OpenPort().ok());
        f.open();
        f.child<QLineEdit>("txtCalTemp")->setText(QStringLiteral("25"));
        // Faster than once a second, so that twenty reads take a few seconds.
        f.tmrCal().setInterval(200);
        QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);

        holdFor10Reads(f, sim, QStringLiteral("2600"));
        click(f, "cmdTake1"); // 7.00, the first choice
        holdFor10Reads(f, sim, QStringLiteral("1821.2"));
        click(f, "cmdTake2"); // 4.01
        click(f, "cmdApply");
        click(f, "Command1"); // Save
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));
        QCOMPARE(f.child<QLabel>("lblBufferResult")->text(),
                 QStringLiteral("Slope 96.9 %, offset +22.3 mV"));
        QCOMPARE(f.store.stored(CalibrationStore::OffsetKey), QStringLiteral("2.6"));
        QCOMPARE(f.store.stored(CalibrationStore::SlopeKey), QStringLiteral("4.4"));
        QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 5000);
    }

    // A fresh start reads the buffers' pH with what was saved.
    Fixture f;
    QCOMPARE(f.rec.PhOffset, 2.6);
    QCOMPARE(f.rec.PhSlope, 4.4);
    QVERIFY(f.link.OpenPort().ok());
    f.open();
    f.child<QLineEdit>("txtCalTemp")->setText(QStringLiteral("25"));
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.display.readouts.value(Readout::mV), QStringLiteral("1821.2"),
                              RealTimeMarginMs);
    QCOMPARE(f.display.readouts.value(Readout::pH), QStringLiteral("4.008"));
    QCOMPARE(sim.command(QStringLiteral("value c 2600")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(f.display.readouts.value(Readout::mV), QStringLiteral("2600"),
                              RealTimeMarginMs);
    QCOMPARE(f.display.readouts.value(Readout::pH), QStringLiteral("7"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestCalModsim)
#include "tst_calmodsim.moc"
