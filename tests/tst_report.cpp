// SPDX-License-Identifier: GPL-3.0-or-later
// The report: a log and a journal written by the test, the PDF read back
// with pdftotext and its figures compared with what was written; the daily
// report made once a day whatever the wall clock does; File > Report...
// through the real window by keyboard. Numbers are in the locale the test
// runs in, as an operator there reads them.
#include "alarms/alarmjournal.h"
#include "logging/logformat.h"
#include "measure/measurementrecord.h"
#include "notes/notesjournal.h"
#include "report/reportmaker.h"
#include "report/reportpdf.h"
#include "settings/settings.h"
#include "ui/report/reportdialog.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Follows the report from its sources to the finished page. The program's own writers fill a log,
// an alarm journal and a notes journal, a PDF is made from them, and its text is compared with
// figures worked out again from phAt and thermAt. The scheduled reports are driven by a clock that
// moves only when the test moves it, while the checks run on a real timer of a few milliseconds.
// The last test goes through the File menu and the dialog with key presses. The constants below
// are shared by the writers and the expectations, but some expected counts and texts are written
// out and must be changed along with them.
constexpr int Patience = 20000; // ms: a report on a busy machine
const QDate Day(2026, 12, 15);
// Local time, like the times of the log rows. The alarm and note writers start from the same day
// and turn their times into UTC.
const QDateTime PeriodFrom(Day, QTime(10, 0));
const QDateTime PeriodTo(Day, QTime(11, 0));
constexpr int StepS = 10;

// The rows of the period: pH walks 7.00 to 7.99 and over again, Therm1
// 20 to 26; the row at k = 5 has no Therm2. Rows before and after the
// period are far out, so counting any of them shows.
double phAt(int k)
{
    // k = 0 gives 7.00, k = 99 gives 7.99 and k = 100 gives 7.00 again. The 360 rows are three
    // whole walks and a last one that ends at 7.59.
    return 7.0 + (k % 100) * 0.01;
}
double thermAt(int k)
{
    // k = 0 to 6 gives 20 to 26, and k = 7 starts again at 20.
    return 20.0 + (k % 7);
}
// 3600 / 10 = 360 rows, from 10:00:00 to 10:59:50. The row at 11:00:00 already belongs to those
// after the period, so the end itself is not counted.
constexpr int RowsInPeriod = 3600 / StepS;
// With these the log has 480 rows, from 09:50:00 to 11:09:50.
constexpr int RowsAround = 60; // ten minutes either side

// Writes the header and then one row for each call of fill, which gets the row's index, the record
// and the flags telling which columns have a value. It returns void because QVERIFY leaves a
// function with a plain return; a failure here is recorded but does not stop the caller.
void writeLog(const QString &path, const QDate &day, const QTime &first, int rows, int stepS,
              const std::function<void(int, MeasurementRecord &, std::array<bool, 8> &)> &fill)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One record serves all rows, so a field that fill leaves alone keeps its value from the row
    // before.
    MeasurementRecord record;
    QString text = LogFormat::header(record, day, QFileInfo(path).fileName());
    for (int i = 0; i < rows; ++i) {
        std::array<bool, LogColumnCount> fresh;
        // Set again for each row, so a value marked missing in one row is not missing in the next.
        fresh.fill(true);
        fill(i, record, fresh);
        // The total goes in as ready text, the same in every row. QTime wraps at midnight, so
        // first, rows and stepS must stay within one day.
        text += LogFormat::row(record, first.addSecs(i * stepS), QStringLiteral("12.00"), fresh);
    }
    QVERIFY(f.write(text.toUtf8()) > 0);
}

void writeDayLog(const QString &path)
{
    writeLog(path, Day, PeriodFrom.time().addSecs(-RowsAround * StepS),
             RowsInPeriod + 2 * RowsAround, StepS,
             [](int i, MeasurementRecord &r, std::array<bool, LogColumnCount> &fresh) {
                 // Counts from the start of the period: i = 0 is k = -60 at 09:50:00, and i = 60
                 // is k = 0 at 10:00:00.
                 const int k = i - RowsAround;
                 const bool inside = k >= 0 && k < RowsInPeriod;
                 r.PhValue = inside ? phAt(k) : 9.5;
                 r.Therm1 = inside ? thermAt(k) : 50;
                 r.Therm2 = 21.5;
                 r.Therm3 = 22;
                 r.PhMillivolts = -12.5;
                 r.FlowHz = 40;
                 r.LitersPerMin = 1.25;
                 // The record still holds 21.5 at 10:00:50; it is the flag alone that makes the
                 // value missing from that row.
                 fresh[std::size_t(LogColumn::Therm2)] = k != 5;
             });
}

AlarmTransition transition(const QTime &at, const char *tag, AlarmEvent event,
                           AlarmPriority priority = AlarmPriority::High)
{
    // The states follow from the event alone, not from earlier entries of the same tag: a raised
    // alarm comes from Normal, any other event from ActiveUnacknowledged.
    AlarmTransition t;
    t.at = QDateTime(Day, at).toUTC();
    t.tag = QString::fromLatin1(tag);
    t.event = event;
    t.priority = priority;
    t.from = event == AlarmEvent::Raised ? AlarmState::Normal : AlarmState::ActiveUnacknowledged;
    t.to = event == AlarmEvent::Raised     ? AlarmState::ActiveUnacknowledged
           : event == AlarmEvent::Returned ? AlarmState::Normal
                                           : AlarmState::ActiveAcknowledged;
    // Compared as a QByteArray, since == on two char pointers would compare addresses. Other tags
    // keep the default value and limit.
    if (QByteArray(tag) == "ph_h") {
        t.value = 7.6;
        t.limit = 7.5;
    }
    return t;
}

void writeJournal(const QString &folder)
{
    // One entry lies before the period and five inside it, three of ph_h and two of line_lost. The
    // line is lost from 10:20 to 10:22, which gives the 120 s in the availability checked later.
    AlarmJournal journal(folder);
    for (const AlarmTransition &t :
         {transition(QTime(9, 30), "therm1_h", AlarmEvent::Raised, AlarmPriority::Low),
          transition(QTime(10, 5), "ph_h", AlarmEvent::Raised),
          transition(QTime(10, 6), "ph_h", AlarmEvent::Acknowledged),
          transition(QTime(10, 10), "ph_h", AlarmEvent::Returned),
          transition(QTime(10, 20), "line_lost", AlarmEvent::Raised),
          transition(QTime(10, 22), "line_lost", AlarmEvent::Returned)})
        QVERIFY(journal.append(t));
}

// A note in the period put right by a later one, and one after the period.
void writeNotes(const QString &folder)
{
    NotesJournal journal(folder);
    const QDateTime fed(Day, QTime(10, 15));
    const Note first = newNote(fed.toUTC(), fed.toUTC(), NoteKind::Feeding,
                               QStringLiteral("20 g pellets"), QStringLiteral("ana"));
    QVERIFY(journal.append(first));
    // The correction keeps the time of the feeding, 10:15, is dated a minute later and carries the
    // first note's id, which ties the two together.
    QVERIFY(
        journal.append(newNote(fed.toUTC(), fed.addSecs(60).toUTC(), NoteKind::Feeding,
                               QStringLiteral("25 g flakes"), QStringLiteral("ana"), first.id)));
    const QDateTime later(Day, QTime(11, 30));
    QVERIFY(journal.append(newNote(later.toUTC(), later.toUTC(), NoteKind::WaterChange,
                                   QStringLiteral("half the tank"), QStringLiteral("bo"))));
}

AlarmDefinitions definitions()
{
    // The pH values pass H at 7.5 but never come down to L at 6.5, so one limit has time beyond it
    // and the other has none. Therm1 reaches its HH at 25 and 26.
    AlarmDefinitions d;
    d.limits = {
        {Quantity::Ph, AlarmLimit::H, 7.5, 0.05, 0s, 0s, AlarmPriority::High, false},
        {Quantity::Ph, AlarmLimit::L, 6.5, 0.05, 0s, 0s, AlarmPriority::High, false},
        {Quantity::Therm1, AlarmLimit::HH, 25, 1, 0s, 0s, AlarmPriority::Low, false},
    };
    return d;
}

QString pdfText(const QString &path)
{
    QProcess p;
    // -layout keeps the table's columns side by side, which tableRow depends on, and the last "-"
    // sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The failure is returned as text, so the caller's check fails and can print the reason.
    if (!p.waitForFinished(Patience) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") +
               QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The table row of a quantity: rows, minimum, maximum, mean, the limits.
QStringList tableRow(const QString &text, const QString &name, const QString &unit)
{
    // Name and unit must stand at the start of a line with at least two spaces between them, so
    // the same words in running text do not match. Both are escaped before they go into the
    // pattern. The last group takes the rest of the line, spaces included, as the limit's text has
    // some.
    const QRegularExpression row(
        QStringLiteral(R"(^\s*%1\s{2,}%2\s+(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(.*)$)")
            .arg(QRegularExpression::escape(name), QRegularExpression::escape(unit)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = row.match(text);
    // An empty list makes a comparison with the expected row fail, and value(0) on it gives an
    // empty string instead of reading past the end.
    if (!m.hasMatch())
        return {};
    return {m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5).trimmed()};
}

QString num(double v, int decimals)
{
    // Uses the default locale, so 7.5 with four decimals is 7.5000 or 7,5000 depending on where
    // the test runs.
    return QLocale().toString(v, 'f', decimals);
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void figuresReadBackAsLogged();
    void scheduledOncePerDayWhateverTheClock();
    void weeklyEverySeventhDay();
    void fileReportByKeyboard();
};

void TestReport::figuresReadBackAsLogged()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("tank.csv"));
    writeDayLog(log);
    const QString journal = dir.filePath(QStringLiteral("alarms"));
    writeJournal(journal);
    const QString notes = dir.filePath(QStringLiteral("notes"));
    writeNotes(notes);

    ReportRequest request;
    request.from = PeriodFrom;
    request.to = PeriodTo;
    request.title = QStringLiteral("Daily report");
    request.station = QStringLiteral("tank4");
    request.logFiles = {log};
    request.journalFiles = Reports::journalFilesFor(journal, PeriodFrom, PeriodTo);
    request.notesFolder = notes;
    request.definitions = definitions();
    request.calibration = QByteArray(R"({"date":"2026-12-01T08:00:00.000Z",)"
                                     R"("due":"2026-12-31T08:00:00.000Z","slope_percent":98.5,)"
                                     R"("offset_mv":-3.2,"electrode":"E-17","verdict":"good"})");
    // The test does not create the reports folder, so making the report has to.
    const QString pdf = dir.filePath(QStringLiteral("reports/r.pdf"));
    const Reports::Made made = Reports::make(request, pdf);
    QVERIFY2(!made.error, qPrintable(made.error.value_or(QString())));
    // 360 and not 480: the rows on either side of the period are left out.
    QCOMPARE(made.rows, qint64(RowsInPeriod));
    // Written whole: nothing beside it but the report.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("reports"))).entryList(QDir::Files),
             QStringList{QStringLiteral("r.pdf")});

    const QString text = pdfText(pdf);
    double phSum = 0;
    int phBeyondH = 0;
    double thermSum = 0;
    int thermBeyondHH = 0;
    for (int k = 0; k < RowsInPeriod; ++k) {
        phSum += phAt(k);
        // Values on the limit count as beyond it. Three whole walks give 50 rows each and the last
        // one 10, so 160 rows of 10 s make 1600 s. The journal's ph_h alarm lasts only five
        // minutes, so this figure has to come from the log.
        phBeyondH += phAt(k) >= 7.5 ? 1 : 0;
        thermSum += thermAt(k);
        // Two rows in every seven reach 25: 51 whole rounds give 102 rows, or 1020 s, and the
        // three rows left over stay below. The deadband of 1 adds nothing to the time.
        thermBeyondHH += thermAt(k) >= 25 ? 1 : 0;
    }
    QVERIFY2(
        text.contains(QStringLiteral("Rows logged: %1 (1 with a value missing)").arg(RowsInPeriod)),
        qPrintable(text));
    QCOMPARE(
        tableRow(text, QStringLiteral("pH"), QStringLiteral("pH")),
        (QStringList{
            QString::number(RowsInPeriod), num(7.0, 4), num(7.99, 4), num(phSum / RowsInPeriod, 4),
            QStringLiteral("H %1: %2").arg(num(7.5, 4), ReportPdf::duration(phBeyondH * StepS))}));
    // The second limit of pH stands on a line of its own without the name, so tableRow cannot find
    // it. A limit that was never reached is still listed, with a time of zero.
    QVERIFY(text.contains(QRegularExpression(
        QStringLiteral(R"(\n\s+L %1: 0:00:00\n)").arg(QRegularExpression::escape(num(6.5, 4))))));
    QCOMPARE(tableRow(text, QStringLiteral("Therm1"), QStringLiteral("°C")),
             (QStringList{QString::number(RowsInPeriod), num(20, 3), num(26, 3),
                          num(thermSum / RowsInPeriod, 3),
                          QStringLiteral("HH %1: %2")
                              .arg(num(25, 3), ReportPdf::duration(thermBeyondHH * StepS))}));
    // The missing value is left out of its quantity, not taken as a zero.
    QCOMPARE(tableRow(text, QStringLiteral("Therm2"), QStringLiteral("°C")).value(0),
             QString::number(RowsInPeriod - 1));
    QCOMPARE(tableRow(text, QStringLiteral("Therm2"), QStringLiteral("°C")).value(1), num(21.5, 3));

    // The period's alarms only; the line from the journal's line-lost alarm.
    QVERIFY(text.contains(QStringLiteral("Alarms raised: 2; journal rows in the period: 5.")));
    // Raised, acknowledged and returned: one row for each, with a word after the tag.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral(R"(\bph_h\s+\w+)"))), 3);
    QVERIFY(text.contains(QRegularExpression(QStringLiteral(R"(10:06:00\s+ph_h\s+acknowledged)"))));
    QVERIFY(!text.contains(QStringLiteral("therm1_h")));
    // 3480 of 3600 s is 96.67 %.
    QVERIFY2(text.contains(QStringLiteral("Available %1 % of the period; lost 1 times for 0:02:00 "
                                          "in all; 1 reconnects.")
                               .arg(num(100.0 * (3600 - 120) / 3600, 2))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Electrode E-17")));
    QVERIFY2(
        text.contains(QStringLiteral("Slope %1 %, offset %2 mV").arg(num(98.5, 2), num(-3.2, 2))),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("tank4: Daily report")));

    // The period's notes as last put right; the note after it left out.
    QVERIFY2(text.contains(QStringLiteral("Notes: 1.")), qPrintable(text));
    QVERIFY(text.contains(QRegularExpression(
        QStringLiteral(R"(10:15:00\s+Feeding\s+ana\s+25 g flakes \[corrected\])"))));
    QVERIFY(!text.contains(QStringLiteral("20 g pellets")));
    QVERIFY(!text.contains(QStringLiteral("half the tank")));
}

void TestReport::scheduledOncePerDayWhateverTheClock()
{
    // With StartLater the monitor waits for start() below, which leaves time to set the clock and
    // store the settings.
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    w.clock.current = QDateTime(QDate(2026, 12, 16), QTime(5, 59));
    {
        Settings store;
        store.setValue(SettingKeys::ReportTime, QStringLiteral("06:00"));
        // A save that succeeds gives a value that tests as false.
        QVERIFY(!store.save());
    }
    w.monitor.start();
    StationReport &report = w.monitor.report();
    const QString kept = Reports::defaultFolder();
    // Makes sure that the reports land in the test's own temporary folder and not among the user's
    // files.
    QVERIFY(kept.startsWith(w.settings.dir.path()));
    QSignalSpy ready(&report, &StationReport::reportReady);
    report.setCheckInterval(5ms);
    // Real time, enough for several checks, while the test's clock stands at 05:59.
    QTest::qWait(50);
    QCOMPARE(ready.size(), 0);

    w.clock.current = w.clock.current.addSecs(90); // 06:00:30
    QVERIFY(ready.wait(Patience));
    QCOMPARE(ready.size(), 1);
    // The signal carries the path of the report first and a text describing it second.
    const QString first = ready.at(0).at(0).toString();
    QVERIFY(QFileInfo(first).isFile());
    QCOMPARE(QFileInfo(first).absolutePath(), QDir(kept).absolutePath());
    QVERIFY(ready.at(0).at(1).toString().contains(QStringLiteral("daily report 2026-12-16")));

    // The clock set back an hour and on over the time again: not twice.
    w.clock.stepWall(-1h);
    QTest::qWait(50);
    // Down to 05:00:30 and back to 06:00:30, so 06:00 is passed a second time on the same date.
    w.clock.current = w.clock.current.addSecs(3600);
    QTest::qWait(100);
    QCOMPARE(ready.size(), 1);

    // A clock set forward over the next day's time makes that day's, once.
    w.clock.stepWall(26h); // 08:00:30 the next day
    QVERIFY(ready.wait(Patience));
    // Leaves time for a second report of the same day to show itself before the count is checked.
    QTest::qWait(100);
    QCOMPARE(ready.size(), 2);
    QVERIFY(ready.at(1).at(1).toString().contains(QStringLiteral("daily report 2026-12-17")));
    QVERIFY(QFileInfo(ready.at(1).at(0).toString()).isFile());
    // Each day gets a file of its own, so the first report is not overwritten.
    QVERIFY(ready.at(1).at(0).toString() != first);
}

void TestReport::weeklyEverySeventhDay()
{
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    w.clock.current = QDateTime(QDate(2026, 12, 16), QTime(7, 0));
    {
        Settings store;
        store.setValue(SettingKeys::ReportTime, QStringLiteral("06:00"));
        store.setValue(SettingKeys::ReportPeriod, QStringLiteral("week"));
        QVERIFY(!store.save());
    }
    w.monitor.start();
    QSignalSpy ready(&w.monitor.report(), &StationReport::reportReady);
    w.monitor.report().setCheckInterval(5ms);
    // Past the time at the start: the week up to this morning's, at once.
    QVERIFY(ready.wait(Patience));
    QVERIFY(ready.at(0).at(1).toString().contains(QStringLiteral("weekly report 2026-12-16")));
    // The file name holds both ends of the period: seven days, from 06:00 on the 9th to 06:00 on
    // the 16th.
    QVERIFY(QFileInfo(ready.at(0).at(0).toString())
                .fileName()
                .contains(QStringLiteral("-report-2026-12-09-0600-2026-12-16-0600")));
    // Goes through 07:00 on the 17th to the 22nd, each time past the report's hour, and none of
    // these six days may make a report. The step after the loop reaches the 23rd, seven days after
    // the first.
    for (int day = 1; day < 7; ++day) {
        w.clock.current = w.clock.current.addDays(1);
        QTest::qWait(30);
    }
    QCOMPARE(ready.size(), 1);
    w.clock.current = w.clock.current.addDays(1);
    QVERIFY(ready.wait(Patience));
    QVERIFY(ready.at(1).at(1).toString().contains(QStringLiteral("weekly report 2026-12-23")));
}

void TestReport::fileReportByKeyboard()
{
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    // The dialog offers yesterday: the day of the log.
    w.clock.current = QDateTime(Day.addDays(1), QTime(8, 0));
    const QString logs = w.settings.dir.filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(logs));
    writeDayLog(QDir(logs).filePath(QStringLiteral("tank.csv")));
    {
        Settings store;
        // The dialog is never told of the log file; this setting is how the report finds the
        // folder it lies in.
        store.setValue(SettingKeys::ReportLogFolder, logs);
        QVERIFY(!store.save());
    }
    w.monitor.start();
    w.win.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.win));
    QTest::keyClick(&w.win, Qt::Key_F, Qt::AltModifier);
    // The menu opens through the event loop, so the next key has to wait until there is a popup to
    // receive it.
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_R);
    QTRY_VERIFY(w.monitor.report().dialog() && w.monitor.report().dialog()->isVisible());
    ReportDialog *dialog = w.monitor.report().dialog();
    // The menu must be gone and the dialog active before more keys are sent, or they would reach
    // the wrong window.
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QTRY_COMPARE(QApplication::activeWindow(), dialog);
    auto *from = dialog->findChild<QDateTimeEdit *>(QStringLiteral("dteFrom"));
    QVERIFY(from);
    QCOMPARE(from->dateTime(), QDateTime(Day, QTime(0, 0)));
    QCOMPARE(QApplication::focusWidget(), from);

    // The end before the start is refused where it was typed.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_T, Qt::AltModifier);
    auto *to = dialog->findChild<QDateTimeEdit *>(QStringLiteral("dteTo"));
    QTRY_VERIFY(to->hasFocus());
    to->setDateTime(from->dateTime().addSecs(-60));
    QTest::keyClick(dialog->windowHandle(), Qt::Key_M, Qt::AltModifier);
    // The refusal appears in the dialog's own result text, and the dialog stays open so that the
    // end can be put right.
    QTRY_VERIFY(dialog->result().contains(QStringLiteral("must come after")));
    to->setDateTime(QDateTime(Day.addDays(1), QTime(0, 0)));

    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->result().startsWith(QStringLiteral("Kept in")), Patience);
    // The third word of "Kept in PATH", counted from zero. A path with a space in it would be cut
    // short here.
    const QString path = dialog->result().section(QLatin1Char(' '), 2, 2);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(dialog->result()));
    const QString text = pdfText(path);
    // All 480 rows, as the dialog's period is the whole day and so takes in the rows that the
    // one-hour report leaves out.
    QVERIFY2(text.contains(QStringLiteral("Rows logged: %1").arg(RowsInPeriod + 2 * RowsAround)),
             qPrintable(text));
    QTest::keyClick(dialog->windowHandle(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(!w.monitor.report().dialog());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
