// SPDX-License-Identifier: GPL-3.0-or-later
// Save through the real calibration window over the simulator: the record
// the history gets, from buffers and typed over; and Save as one act, when
// the settings cannot take it.
#include "calibration/calibrationhistory.h"
#include "calrecords.h"
#include "calwindowfixture.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "link/qtserialcomm.h"
#include "measure/textforms.h"
#include "modsimprocess.h"
#include "realtime.h"
#include "tempsettings.h"
#include "testfiles.h"
#include "testlocale.h"
#include "tinydisk.h"
#include "ui/widgets/twostatebutton.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

// Drives the calibration window by clicks and text and compares what the history file then holds
// with what was done. Two tests poll a simulated module, where a reading must settle before it is
// taken as found or as a buffer point; Save then appends a record made from the session's state
// and the fields. The third puts the settings on a read-only disk and expects neither settings nor
// history to change. History and clock are declared before the window fixture, which is given
// their addresses, so that they outlive it.
class TestCalSave : public QObject
{
    Q_OBJECT

private slots:
    void saveThroughTheWindowOverModsim();
    void readOnlySettingsRecordNothing();
    void suggestedIntervalTakenOrNot();
};

// Goes through a two-buffer calibration in the order an operator would: as found, first buffer,
// second buffer, apply, note, Save. The order matters for the as-found check, which has to be read
// with the old coefficients, before the new ones are applied.
void TestCalSave::saveThroughTheWindowOverModsim()
{
    useLocale();
    TempSettings temp;
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    const QString file = temp.dir.filePath(QStringLiteral("modsim.jsonl"));
    CalibrationHistory history(file);
    FakeClock clock;
    // A probe with offset 2.6 V and slope 4.4 at 25 degrees: 2600 mV in the
    // 7.00 buffer, 1821.20 mV in the 4.01 one.
    QCOMPARE(sim.command(QStringLiteral("value c 2600")), QStringLiteral("ok"));
    CalWindowFixture<QtSerialComm> f;
    f.session.setHistory(&history, &clock);
    f.session.setStation(QStringLiteral("tank4"));
    QVERIFY(f.link.OpenPort().ok());
    f.open();
    // The points are computed at this temperature, not at the default of 14 degrees, and the
    // record names the field as its source.
    f.child<QLineEdit>("txtCalTemp")->setText(QStringLiteral("25"));
    // Polls every 200 ms, so that the eleven readings needed for each buffer take a little over
    // two seconds.
    f.tmrCal().setInterval(200);
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    // Sets the simulated value, then waits for eleven more readings as well as for stable().
    // Without the count, stable() could still be speaking of the readings before the change. A
    // failed check inside leaves only the lambda, not the test.
    const auto settled = [&](const char *mv) {
        QCOMPARE(sim.command(QStringLiteral("value c ") + QLatin1String(mv)), QStringLiteral("ok"));
        const int from = f.session.buffers().readsSinceStart();
        QTRY_VERIFY_WITH_TIMEOUT(f.session.buffers().readsSinceStart() >= from + 11 &&
                                     f.session.buffers().stable(),
                                 RealTimeMarginMs);
    };
    settled("2600");
    // As found: the 7.00 buffer with the start-up coefficients reads 7.083.
    QTest::mouseClick(f.child<QPushButton>("cmdAsFound"), Qt::LeftButton);
    // At 25 degrees the built-in slope gives 0.000198416 * 4.5427 * 298.15 = 0.26874 V per pH. The
    // reading is 2.6 - 2.5777 = 0.0223 V above the offset, and 0.0223 / 0.26874 = 0.083 pH.
    QCOMPARE(f.child<QLabel>("lblAsFound")->text(),
             QStringLiteral("read pH 7.083 in pH 7.000: error +0.083 pH"));
    QTest::mouseClick(f.child<QPushButton>("cmdTake1"), Qt::LeftButton);
    // The first point is already taken, so the probe can move to the second buffer: 2.6 + (4.008 -
    // 7) * 0.26029 = 1.8212 V with slope 4.4.
    settled("1821.2");
    QTest::mouseClick(f.child<QPushButton>("cmdTake2"), Qt::LeftButton);
    QTest::mouseClick(f.child<QPushButton>("cmdApply"), Qt::LeftButton);
    f.child<QLineEdit>("txtNote")->setText(QStringLiteral("Weekly"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));

    const CalibrationHistory::Contents c = history.load();
    QCOMPARE(c.check.state, ChainCheck::State::Intact);
    QCOMPARE(c.records.size(), 1);
    const CalibrationRecord &r = c.records.constFirst();
    QCOMPARE(r.time, clock.current.toUTC());
    QCOMPARE(r.station, QStringLiteral("tank4"));
    // The name depends on the account that runs the test, so it is only required to be there.
    QVERIFY(!r.user.isEmpty());
    QCOMPARE(r.electrode, QStringLiteral("180312"));
    // The temporary settings hold no calibration, so the built-in offset is the old one. The new
    // pair is the simulated probe's own, found again from the two points.
    QCOMPARE(r.oldOffset, 2.5777);
    QCOMPARE(r.newOffset, 2.6);
    QCOMPARE(r.newSlope, 4.4);
    QVERIFY(r.fromBuffers);
    QCOMPARE(r.points.size(), 2);
    QCOMPARE(r.points[0].buffer, QStringLiteral("7.00"));
    QCOMPARE(r.points[0].millivolts, 2600.0);
    QCOMPARE(r.points[0].celsius, 25.0);
    QCOMPARE(r.points[0].temperatureSource, QStringLiteral("temperature field"));
    QVERIFY(r.points[0].spanMv < BufferCalibration::StableSpanMv);
    QCOMPARE(r.points[1].buffer, QStringLiteral("4.01"));
    // The point is named after its buffer, 4.01, but calculated with the pH that buffer has at 25
    // degrees, 4.008.
    QCOMPARE(numberToDecimals(r.points[1].ph, 3), QStringLiteral("4.008"));
    QCOMPARE(r.points[1].millivolts, 1821.2);
    // 4.4 / 4.5427 is 96.9 % of the built-in slope, and 2.6 V lies 22.3 mV above the built-in
    // offset of 2.5777 V.
    QCOMPARE(numberToDecimals(*r.fitSlopePercent, 1), QStringLiteral("96.9"));
    QCOMPARE(numberToDecimals(*r.fitOffsetMv, 1), QStringLiteral("22.3"));
    // A line through two points meets both exactly, so there is no residual to report.
    QCOMPARE(r.worstResidualPh, std::nullopt);
    QCOMPARE(r.verdict, Verdict::Pass);
    QVERIFY(r.asFound);
    QCOMPARE(numberToDecimals(r.asFound->errorPh, 3), QStringLiteral("0.083"));
    QCOMPARE(r.note, QStringLiteral("Weekly"));
    QCOMPARE(r.intervalHours, 168);
    // Typed over, the next Save is the operator's own.
    f.child<QLineEdit>("txtSlope")->setText(QStringLiteral("4.41"));
    // The buffer points from before are still in the session's past, but the slope no longer comes
    // from them. The new record must therefore not claim them, and its old slope is the 4.4 that
    // the first Save put in force.
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    const CalibrationHistory::Contents again = history.load();
    QCOMPARE(again.records.size(), 2);
    QVERIFY(!again.records[1].fromBuffers);
    QVERIFY(again.records[1].points.isEmpty());
    QCOMPARE(again.records[1].oldSlope, 4.4);
    // The second press switches the calibration off again, and the window is gone some time after,
    // hence the wait.
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 5000);
}

// Builds up three as-found errors, two from the history and one measured now, and follows the
// suggested interval through a Save that takes it and a Save that does not.
void TestCalSave::suggestedIntervalTakenOrNot()
{
    useLocale();
    TempSettings temp;
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    CalibrationHistory history(temp.dir.filePath(QStringLiteral("interval.jsonl")));
    // The electrode's last two calibrations found it 0.010 and -0.030 pH out.
    for (double error : {0.01, -0.03}) {
        // The serial number is the one the window shows by default, so these records belong to the
        // electrode under test.
        CalibrationRecord r = sampleRecord(1);
        r.electrode = QStringLiteral("180312");
        r.asFound->errorPh = error;
        // append() returns an error text or nothing, so nullopt means that the record was written.
        QCOMPARE(history.append(r), std::nullopt);
    }
    FakeClock clock;
    // 2583.1 mV in the 7.00 buffer reads pH 7.020 with the start-up coefficients.
    QCOMPARE(sim.command(QStringLiteral("value c 2583.1")), QStringLiteral("ok"));
    CalWindowFixture<QtSerialComm> f;
    f.session.setHistory(&history, &clock);
    QVERIFY(f.link.OpenPort().ok());
    f.open();
    auto *suggestion = f.child<QLabel>("lblIntervalSuggestion");
    auto *take = f.child<QPushButton>("cmdTakeInterval");
    // Two checks are not enough to go longer on.
    QCOMPARE(suggestion->text(), QString());
    // isHidden() asks about the button itself, whatever the state of the windows around it.
    QVERIFY(take->isHidden());
    f.child<QLineEdit>("txtCalTemp")->setText(QStringLiteral("25"));
    f.tmrCal().setInterval(200);
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.session.buffers().readsSinceStart() >= 11 &&
                                 f.session.buffers().stable(),
                             RealTimeMarginMs);
    // This adds the third error, (2.5831 - 2.5777) / 0.26874 = 0.020 pH. The suggestion appears at
    // once, before anything is saved.
    QTest::mouseClick(f.child<QPushButton>("cmdAsFound"), Qt::LeftButton);
    QCOMPARE(f.child<QLabel>("lblAsFound")->text(),
             QStringLiteral("read pH 7.020 in pH 7.000: error +0.020 pH"));
    // 252 is the 168 hours in force and half as long again. Of the errors +0.010, -0.030 and
    // +0.020 the largest is chosen by size and shown with its sign.
    QCOMPARE(suggestion->text(),
             QStringLiteral("Longer, 252 hours suggested: the last 3 as-found errors are all "
                            "within ±0.05 pH (largest -0.030 pH)"));
    QVERIFY(!take->isHidden() && take->isEnabled());
    QTest::mouseClick(take, Qt::LeftButton);
    QCOMPARE(f.child<QSpinBox>("spnInterval")->value(), 252);
    QVERIFY(suggestion->text().endsWith(QStringLiteral("(taken)")));
    // Once taken, the same suggestion cannot be taken a second time; the Save below makes a new
    // one and enables the button again.
    QVERIFY(!take->isEnabled());
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));
    CalibrationRecord saved = history.load().records.constLast();
    QCOMPARE(saved.intervalHours, 252);
    QVERIFY(saved.intervalAdvice);
    QCOMPARE(saved.intervalAdvice->suggestedHours, 252);
    QVERIFY(saved.intervalAdvice->taken);
    QCOMPARE(saved.intervalAdvice->why, QStringLiteral("the last 3 as-found errors are all within "
                                                       "±0.05 pH (largest -0.030 pH)"));

    // Saved again at once: 252 h is now the electrode's, and half as long
    // again is suggested; the operator keeps 252 h, and the record says so.
    QCOMPARE(suggestion->text(),
             QStringLiteral("Longer, 378 hours suggested: the last 3 as-found errors are all "
                            "within ±0.05 pH (largest -0.030 pH)"));
    QVERIFY(take->isEnabled());
    // The button is not pressed this time. The spin box keeps 252, and the record holds the 378
    // that was offered along with the fact that it was not taken.
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    saved = history.load().records.constLast();
    QCOMPARE(saved.intervalHours, 252);
    QVERIFY(saved.intervalAdvice);
    QCOMPARE(saved.intervalAdvice->suggestedHours, 378);
    QVERIFY(!saved.intervalAdvice->taken);
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 5000);
}

void TestCalSave::readOnlySettingsRecordNothing()
{
    useLocale();
    TempSettings temp;
    // The settings on a disk that takes no write, the history where it can be written.
    TinyDisk disk(QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    // Both formats are redirected, so the settings land on the small disk whichever of them is
    // used; the check on the file name below confirms it.
    for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(f, QSettings::UserScope, disk.path());
    const QString settingsFile = Settings().fileName();
    QVERIFY(settingsFile.startsWith(disk.path()));
    QVERIFY(QDir(disk.path()).mkpath(Settings::Organization));
    const QByteArray stored = "[Coefficients]\noffset=2.6\nslope=4.4\n";
    QVERIFY(writeFile(settingsFile, stored));
    // The folder and the file have to be written before this, as nothing can be written
    // afterwards.
    QVERIFY(disk.remountReadOnly());

    const QString file = temp.dir.filePath(QStringLiteral("readonly.jsonl"));
    CalibrationHistory history(file);
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    f.session.setHistory(&history, &clock);
    // Connected before the Save, so that a record announced in spite of the failure would be
    // counted.
    QSignalSpy recorded(&f.session, &CalibrationSession::recorded);
    f.open();
    // The value differs from the stored 2.6, so a write that did get through would show in the
    // file and in the store.
    f.child<QLineEdit>("txtOffset")->setText(QStringLiteral("2.7"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);

    // The message names the settings, not the history, as what failed.
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QString text = f.dialogs.messages[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("The calibration was not saved: the settings file "
                                            "could not take it (%1 cannot be written). Nothing "
                                            "was added to the calibration history")
                                 .arg(settingsFile)),
             qPrintable(text));
    // Neither took it.
    QCOMPARE(recorded.size(), 0);
    QCOMPARE(history.verify().records, 0);
    // Not even an empty history file may be left behind.
    QVERIFY(!QFile::exists(file));
    QFile after(settingsFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a partial or reformatted write would show as well.
    QCOMPARE(after.readAll(), stored);
    QCOMPARE(f.store.stored(CalibrationStore::OffsetKey), QStringLiteral("2.6"));
}

QTEST_MAIN(TestCalSave)
#include "tst_calsave.moc"
