// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm journals in the review window: it shades the intervals an alarm was
// in alarm beside a log and names them at its cursor, refuses what is no
// journal, and stops its reading when it is closed.

#include "alarmrows.h"
#include "fakeclock.h"
#include "loggen.h"
#include "scripteddialogs.h"
#include "testfiles.h"

#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "alarms/alarmjournalreader.h"
#include "ui/alarms/alarmlistwindow.h"
#include "ui/review/logreviews.h"
#include "ui/review/reviewplot.h"
#include "ui/review/reviewwindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <ctime>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

constexpr int LongWait = 30000; // ms: a busy machine reads slowly

} // namespace

class TestAlarmReview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reviewShadesTheJournal();
    void reviewRefusesWhatIsNoJournal();
    void closedWhileReadingAJournal();

private:
    QTemporaryDir m_dir;
};

void TestAlarmReview::initTestCase()
{
    // Local time east of UTC, and a summer time of its own: a journal in
    // UTC drawn at local times an hour off would be caught.
    qputenv("TZ", "Europe/Stockholm");
    tzset();
    QCOMPARE(QDateTime(QDate(2027, 7, 12), QTime(14, 0)).offsetFromUtc(), 7200);
    QVERIFY(m_dir.isValid());
}

void TestAlarmReview::reviewShadesTheJournal()
{
    // A log of an hour in local time, and a journal of alarms in it kept
    // by the engine and the real journal.
    const QDateTime logStart(QDate(2027, 7, 12), QTime(14, 0), Qt::LocalTime);
    const QString log = m_dir.filePath(QStringLiteral("tank.txt"));
    QCOMPARE(LogGen::writeLog(log, logStart, 1000, 3600), qint64(3600));
    const QString folder = m_dir.filePath(QStringLiteral("alarms"));
    FakeClock clock;
    AlarmEngine engine(clock);
    AlarmJournal journal(folder);
    connect(&engine, &AlarmEngine::transition, this,
            [&](const AlarmTransition &t) { QVERIFY(journal.append(t)); });
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0, 0s, 0s, AlarmPriority::High, false},
                   {Quantity::Therm1, AlarmLimit::L, 5, 0, 0s, 0s, AlarmPriority::Low, false}};
    clock.current = logStart;
    engine.setDefinitions(defs);
    const auto reading = [&](int s, Quantity q, double v) {
        clock.current = logStart.addSecs(s);
        engine.readingAccepted(q, v);
    };
    reading(600, Quantity::Ph, 8.7);    // 14:10 pH high ...
    reading(900, Quantity::Ph, 8.2);    // ... to 14:15
    reading(1200, Quantity::Therm1, 4); // 14:20 thermistor 1 low ...
    reading(1801, Quantity::Therm1, 6); // ... to 14:30:01
    reading(2400, Quantity::Ph, 9);     // 14:40 pH high again, still at the end
    reading(3300, Quantity::Therm1, 4); // 14:55 a second of thermistor 1 low
    reading(3301, Quantity::Therm1, 6);
    const QString file = journal.fileFor(logStart);

    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(log);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    auto *open = w->findChild<QAction *>(QStringLiteral("mnuOpenJournal"));
    QVERIFY(open && open->isEnabled());
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblJournal"))->isVisible());

    // "Open Alarm Journal..." by its key, offering the journal of the log's
    // month where the program keeps them.
    QSignalSpy journalShown(w.data(), &ReviewWindow::journalShown);
    dialogs.fileAnswers << file;
    w->activateWindow();
    QTest::keyClick(w.data(), Qt::Key_J, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(journalShown.size(), 1, LongWait);
    QCOMPARE(dialogs.fileDialogs.size(), 1);
    QCOMPARE(dialogs.fileDialogs[0].title, QStringLiteral("Open Alarm Journal"));
    QVERIFY2(dialogs.fileDialogs[0].initialName.endsWith(QStringLiteral("/qev/alarms/2027-07.csv")),
             qPrintable(dialogs.fileDialogs[0].initialName));
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.recorded()));

    const double t0 = double(logStart.toSecsSinceEpoch());
    const double logEnd = t0 + 3599;
    QCOMPARE(w->alarmIntervals().size(), 4);
    const QList<AlarmInterval> &got = w->alarmIntervals();
    QCOMPARE(got[0].tag, QStringLiteral("ph_h"));
    QCOMPARE(got[0].from, t0 + 600);
    QCOMPARE(got[0].to, t0 + 900);
    QCOMPARE(got[1].tag, QStringLiteral("therm1_l"));
    QCOMPARE(got[1].from, t0 + 1200);
    QCOMPARE(got[1].to, t0 + 1801);
    QCOMPARE(got[2].from, t0 + 2400);
    QCOMPARE(got[2].to, logEnd);
    QVERIFY(got[2].open);

    // The plot shades each in its priority's colour, each priority in a
    // lane of its own.
    const QList<ReviewPlot::Band> bands =
        w->findChild<ReviewPlot *>(QStringLiteral("plotReview"))->bands();
    QCOMPARE(bands.size(), 4);
    QCOMPARE(bands[0].from, t0 + 600);
    QCOMPARE(bands[0].to, t0 + 900);
    QCOMPARE(bands[0].colour.rgb(), priorityColor(AlarmPriority::High).rgb());
    QCOMPARE(bands[1].colour.rgb(), priorityColor(AlarmPriority::Low).rgb());
    QCOMPARE(bands[0].lane, 0);
    QCOMPARE(bands[1].lane, 2);
    QCOMPARE(bands[2].to, logEnd);
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblJournal"));
    QVERIFY(label->isVisible());
    QVERIFY2(label->text().contains(QStringLiteral("2027-07.csv")) &&
                 label->text().contains(QStringLiteral("4 interval")),
             qPrintable(label->text()));

    // On the screen: each in its priority's colour at its time, the one
    // second of thermistor 1 too (far narrower than a pixel), nothing where
    // no alarm was.
    QWidget *area = w->findChild<QWidget *>(QStringLiteral("plotArea"));
    ReviewPlot *plot = w->findChild<ReviewPlot *>(QStringLiteral("plotReview"));
    const auto colourAt = [&](double t, const QColor &colour) {
        const QImage image = area->grab().toImage();
        const int x = int(plot->pixelOfTime(t));
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
        return n;
    };
    const QColor high = priorityColor(AlarmPriority::High);
    const QColor low = priorityColor(AlarmPriority::Low);
    QTRY_VERIFY(colourAt(t0 + 700, high) > 0);
    QVERIFY(colourAt(t0 + 1500, low) > 0);
    QVERIFY(plot->pixelOfTime(t0 + 3301) - plot->pixelOfTime(t0 + 3300) < 1);
    QVERIFY(colourAt(t0 + 3300, low) > 0);
    QCOMPARE(colourAt(t0 + 1000, high) + colourAt(t0 + 1000, low), 0);

    // The cursor names what was in alarm at its time.
    auto *cursor = w->findChild<QLabel *>(QStringLiteral("lblCursor"));
    w->setCursorTime(t0 + 700);
    QVERIFY2(cursor->text().endsWith(QStringLiteral("Alarms: ph_h (high)")),
             qPrintable(cursor->text()));
    w->setCursorTime(t0 + 1000);
    QVERIFY2(cursor->text().endsWith(QStringLiteral("Alarms: none")), qPrintable(cursor->text()));
    w->setCursorTime(t0 + 2500);
    QVERIFY2(cursor->text().endsWith(QStringLiteral("Alarms: ph_h (high, return not recorded)")),
             qPrintable(cursor->text()));

    // Opened again after more rows were written: the new ones are read,
    // none twice.
    reading(3500, Quantity::Ph, 8);
    dialogs.fileAnswers << file;
    open->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(journalShown.size(), 2, LongWait);
    QCOMPARE(w->journalFiles().size(), 1);
    QCOMPARE(w->alarmIntervals().size(), 4);
    QCOMPARE(w->alarmIntervals()[2].to, t0 + 3500);
    QVERIFY(!w->alarmIntervals()[2].open);

    w->close();
    QTRY_VERIFY(!w);
}

void TestAlarmReview::reviewRefusesWhatIsNoJournal()
{
    const QDateTime logStart(QDate(2027, 1, 12), QTime(9, 0), Qt::LocalTime);
    const QString log = m_dir.filePath(QStringLiteral("short.txt"));
    QCOMPARE(LogGen::writeLog(log, logStart, 1000, 120), qint64(120));
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(log);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    QSignalSpy journalShown(w.data(), &ReviewWindow::journalShown);
    // The log itself is no journal; the window stays as it was.
    w->openJournal(log);
    QTRY_COMPARE_WITH_TIMEOUT(journalShown.size(), 1, LongWait);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("Open Alarm Journal"));
    QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("no alarm journal")),
             qPrintable(dialogs.recorded()));
    QVERIFY(w->journalFiles().isEmpty());
    QVERIFY(w->findChild<ReviewPlot *>(QStringLiteral("plotReview"))->bands().isEmpty());
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblJournal"))->isVisible());
    w->setCursorTime(double(logStart.toSecsSinceEpoch()) + 30);
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblCursor"))
                 ->text()
                 .contains(QStringLiteral("Alarms")));
    w->close();
    QTRY_VERIFY(!w);
}

void TestAlarmReview::closedWhileReadingAJournal()
{
    // A journal of years, the window closed as soon as it is asked for: the
    // window waits for its reading thread as it goes, and nothing is left
    // running behind it.
    const QDateTime logStart(QDate(2027, 1, 12), QTime(9, 0), Qt::LocalTime);
    const QString log = m_dir.filePath(QStringLiteral("closed.txt"));
    QCOMPARE(LogGen::writeLog(log, logStart, 1000, 60), qint64(60));
    const QString big = m_dir.filePath(QStringLiteral("big.csv"));
    {
        QByteArray bytes = AlarmJournal::header();
        for (int i = 0; i < 300'000; ++i)
            bytes +=
                AlarmJournal::row(row(i * 60, Ph, i % 2 ? E::Returned : E::Raised,
                                      i % 2 ? S::ActiveUnacknowledged : S::Normal,
                                      i % 2 ? S::ReturnedUnacknowledged : S::ActiveUnacknowledged));
        QVERIFY(writeFile(big, bytes));
    }
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(log);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    w->openJournal(big);
    QVERIFY(w->isReadingJournal());
    const QPointer<QThread> thread = w->journalThread();
    QVERIFY(thread);
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w, LongWait);
    QVERIFY(!thread);
    QVERIFY(dialogs.messages.isEmpty());
}

QTEST_MAIN(TestAlarmReview)
#include "tst_alarmreview.moc"
