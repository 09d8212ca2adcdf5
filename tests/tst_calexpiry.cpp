// SPDX-License-Identifier: GPL-3.0-or-later
// When a calibration is due: the status bar text, across midnight and a
// restart, and the alarm of a lapsed one.
#include "alarms/alarmengine.h"
#include "app/calibrationrecords.h"
#include "boxnotices.h"
#include "calibration/calibrationexpiry.h"
#include "calrecords.h"
#include "calwindowfixture.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "settings/settings.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// Gives the overdue text its date form, 15.12.2026 12:00:00.
const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

// Goes from the inside out: first the text as a plain function of two times, then the records with
// a clock the test sets, last the whole window with its alarms.
class TestCalExpiry : public QObject
{
    Q_OBJECT

private slots:
    void dueText_data();
    void dueText();
    void expiryAcrossMidnightAndARestart();
    void lapsedCalibrationIsAnAlarm_data();
    void lapsedCalibrationIsAnAlarm();
};

void TestCalExpiry::dueText_data()
{
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<QString>("text");
    QTest::newRow("7 days") << qint64{7 * 86400} << "Calibration due in 7 d";
    // 604795 seconds are 6 d 23 h 59 min 55 s. The text keeps the two largest units and cuts the
    // rest, it does not round up to 7 d.
    QTest::newRow("a week's interval just saved")
        << qint64{7 * 86400 - 5} << "Calibration due in 6 d 23 h";
    QTest::newRow("2 days and a half")
        << qint64{2 * 86400 + 43200} << "Calibration due in 2 d 12 h";
    // A second unit of zero is left out: 1 d, not 1 d 0 h.
    QTest::newRow("a day") << qint64{86400} << "Calibration due in 1 d";
    QTest::newRow("a second less than a day") << qint64{86399} << "Calibration due in 23 h 59 min";
    QTest::newRow("an hour and a half") << qint64{5400} << "Calibration due in 1 h 30 min";
    QTest::newRow("an hour") << qint64{3600} << "Calibration due in 1 h";
    QTest::newRow("a second less than an hour") << qint64{3599} << "Calibration due in 59 min";
    // Under a minute the text stays at 1 min, as 0 min would read like overdue.
    QTest::newRow("the last seconds") << qint64{5} << "Calibration due in 1 min";
    // Zero seconds left is already overdue. The text names the due time and not the time now, so
    // the row a day later expects the same words.
    QTest::newRow("due now") << qint64{0} << "Calibration overdue since 15.12.2026 12:00:00";
    QTest::newRow("a day over") << qint64{-86400}
                                << "Calibration overdue since 15.12.2026 12:00:00";
}

void TestCalExpiry::dueText()
{
    useLocale(German);
    QFETCH(qint64, secondsLeft);
    const QDateTime due(QDate(2026, 12, 15), QTime(12, 0));
    // The due time stands still and now moves: 5400 seconds left puts now at 10:30 for a due time
    // of 12:00.
    QTEST(CalibrationExpiry::dueText(due.addSecs(-secondsLeft), due), "text");
    QCOMPARE(CalibrationExpiry::dueText(due, std::nullopt),
             QStringLiteral("Calibration due: none recorded"));
}

void TestCalExpiry::expiryAcrossMidnightAndARestart()
{
    useLocale(German);
    TempSettings temp;
    FakeClock clock;
    // Half an hour before midnight, so that an interval of one hour ends on the next day, at
    // 00:30.
    clock.current = QDateTime(QDate(2026, 12, 15), QTime(23, 30));
    const QString file = temp.dir.filePath(QStringLiteral("expiry.jsonl"));
    {
        // The first run lives in this block. At its end the window and the records are gone; the
        // clock, the temporary settings and the history file stay for the second run.
        CalWindowFixture<FakeSerialComm> f;
        RecordingPresenter presenter;
        Notices notices(&presenter);
        CalibrationRecords records(f.session, f.rec, f.store, clock, notices, file);
        records.start(nullptr);
        // Made after start(), so a change told while starting is not counted below.
        QSignalSpy due(&records.expiry(), &CalibrationExpiry::calibrationDueChanged);
        f.open();
        f.child<QComboBox>("cboIntervalUnit")->setCurrentIndex(0); // hours
        f.child<QSpinBox>("spnInterval")->setValue(1);
        // The save takes its time from the fake clock, 23:30, which puts the due time at 00:30.
        QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
        QVERIFY2(presenter.presented.isEmpty(), qPrintable(presenter.texts().join(u'\n')));
        QCOMPARE(due.size(), 1);
        // takeFirst() also empties the spy, so the later checks see new signals only.
        QCOMPARE(due.takeFirst().at(0).toBool(), false);
        QCOMPARE(records.expiry().text(), QStringLiteral("Calibration due in 1 h"));
        // 30 seconds are left: the date has changed, but the calibration is not due and no signal
        // may come.
        clock.current = QDateTime(QDate(2026, 12, 16), QTime(0, 29, 30));
        // Setting the fake clock tells nobody, so the test asks for the new state itself.
        records.expiry().refresh();
        QCOMPARE(records.expiry().text(), QStringLiteral("Calibration due in 1 min"));
        QVERIFY(due.isEmpty());
        // The very second it falls due counts as due, as in the row "due now" above.
        clock.current = QDateTime(QDate(2026, 12, 16), QTime(0, 30));
        records.expiry().refresh();
        QCOMPARE(records.expiry().text(),
                 QStringLiteral("Calibration overdue since 16.12.2026 00:30:00"));
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.takeFirst().at(0).toBool(), true);
        records.expiry().refresh();
        QVERIFY(due.isEmpty()); // told once
    }
    // The next run reads the same due time from the history.
    clock.current = QDateTime(QDate(2026, 12, 16), QTime(8, 0));
    // Everything is built anew on the same file, so the due time can only come from what the first
    // run left on disk.
    CalWindowFixture<FakeSerialComm> f;
    RecordingPresenter presenter;
    Notices notices(&presenter);
    CalibrationRecords records(f.session, f.rec, f.store, clock, notices, file);
    records.start(nullptr);
    QCOMPARE(records.expiry().text(),
             QStringLiteral("Calibration overdue since 16.12.2026 00:30:00"));
    QVERIFY(records.expiry().isDue());
    // Start-up has nothing to tell: the chain is whole and the settings agree with its last
    // record.
    QVERIFY2(presenter.presented.isEmpty(), qPrintable(presenter.texts().join(u'\n')));
}

void TestCalExpiry::lapsedCalibrationIsAnAlarm_data()
{
    QTest::addColumn<int>("daysAgo"); // the last record's age; -1: none recorded
    QTest::addColumn<bool>("inAlarm");
    // The interval is left at its default, which has to lie between 1 and 8 days for these two
    // rows to hold.
    QTest::newRow("calibrated yesterday") << 1 << false;
    QTest::newRow("a week and a day ago") << 8 << true;
    // A fresh station says so in its status bar, and raises no alarm.
    QTest::newRow("none recorded") << -1 << false;
}

void TestCalExpiry::lapsedCalibrationIsAnAlarm()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, inAlarm);
    // StartLater holds the monitor back until start() below, which leaves time to put a record
    // into the history first.
    WindowFixture f{QString(), WindowFixture::StartLater};
    if (daysAgo >= 0) {
        CalibrationRecord r = sampleRecord(0);
        r.electrode = SettingKeys::SerialNumber.fallback.toString(); // the stored one
        // Counted back from the fixture's clock and not from the real one, so the age is exact
        // whatever day the test runs.
        r.time = f.clock.current.toUTC().addDays(-daysAgo);
        // The default name, as the window looks for its history there. The fixture has to exist
        // before this line.
        CalibrationHistory history(CalibrationHistory::defaultFileName());
        QVERIFY(!history.append(r));
    }
    f.monitor.start();
    auto *label = f.win.findChild<QLabel *>(QStringLiteral("lblCalibrationDue"));
    QVERIFY(label);
    // Compared with inAlarm, this checks both ways: the text says overdue in the lapsed row and
    // must not say it in the others.
    QVERIFY2(label->text().startsWith(QStringLiteral("Calibration overdue")) == inAlarm,
             qPrintable(label->text()));
    const auto state = [&f] {
        // An alarm the engine has no status for counts as normal here.
        const std::optional<AlarmStatus> due =
            f.monitor.alarms().status(QStringLiteral("calibration_due"));
        return due ? due->state : AlarmState::Normal;
    };
    if (inAlarm) {
        // The alarm comes with a later pass of the monitor, so the check is repeated until it
        // holds or times out.
        QTRY_COMPARE(state(), AlarmState::ActiveUnacknowledged);
    } else {
        // A few polling cycles, and still nothing.
        QTest::qWait(3000);
        QCOMPARE(state(), AlarmState::Normal);
    }
}

QTEST_MAIN(TestCalExpiry)
#include "tst_calexpiry.moc"
