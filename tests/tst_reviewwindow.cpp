// SPDX-License-Identifier: GPL-3.0-or-later
// The review window over real files: two logging runs across midnight, a
// damaged file, a file that is no log, Cancel in the middle of a reading,
// "Open Log..." in the main window, and the command line's option.

#include "loggen.h"
#include "scripteddialogs.h"
#include "windowfixture.h"

#include "app/reviewoptions.h"
#include "measure/textforms.h"
#include "ui/review/logreviews.h"
#include "ui/review/reviewplot.h"
#include "ui/review/reviewwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

constexpr int LongWait = 30000; // ms: a busy machine reads slowly

double epoch(const QDate &d, const QTime &t)
{
    return double(QDateTime(d, t).toSecsSinceEpoch());
}

// Reading threads alive in this process, by the name the job gives them.
int readingThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "qev-logread")
            ++count;
    }
    return count;
}

ReviewPlot *plotOf(ReviewWindow &w)
{
    return w.findChild<ReviewPlot *>(QStringLiteral("plotReview"));
}

// The widget under the operator's mouse inside the plot.
QWidget *plotArea(ReviewPlot *plot)
{
    return plot->findChild<QWidget *>(QStringLiteral("plotArea"));
}

} // namespace

class TestReviewWindow : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }

    void twoRunsAcrossMidnight();
    void savePlotOfWhatIsShown();
    void damageIsToldNotFatal();
    void noLogNoWindow_data();
    void noLogNoWindow();
    void cancelDuringBigRead();
    void notAFileRefused_data();
    void notAFileRefused();
    void openLogMenu();
    void commandLine();

private:
    QTemporaryDir m_dir;
};

void TestReviewWindow::twoRunsAcrossMidnight()
{
    // Two runs of ten minutes, a second apart, the second across midnight.
    const QString file = m_dir.filePath(QStringLiteral("two-runs.txt"));
    const QDate d15(2026, 12, 15);
    const QDate d16(2026, 12, 16);
    QCOMPARE(LogGen::writeLog(file, QDateTime(d15, QTime(23, 45)), 1000, 1200, 2), qint64(1200));
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(file);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    QVERIFY(w->isVisible());
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(!w->findChild<QProgressBar *>(QStringLiteral("barProgress"))->isVisible());
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblDamage"))->isVisible());

    const double first = epoch(d15, QTime(23, 45));
    const double secondRun = epoch(d15, QTime(23, 55));
    const double last = epoch(d16, QTime(0, 4, 59));
    // The time axis spans the file, a little room either side, no more.
    ReviewPlot *plot = plotOf(*w);
    const ReviewPlot::Range range = plot->timeRange();
    QVERIFY(range.lower <= first && range.lower > first - 120);
    QVERIFY(range.upper >= last && range.upper < last + 120);

    // The three traces shown first carry every row; the others nothing.
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        const auto c = static_cast<LogColumn>(i);
        const bool on = std::find(ReviewWindow::FirstShown.begin(), ReviewWindow::FirstShown.end(),
                                  c) != ReviewWindow::FirstShown.end();
        QCOMPARE(w->findChild<QCheckBox *>(QStringLiteral("chkTrace_%1").arg(i))->isChecked(), on);
        QCOMPARE(plot->isTraceShown(c), on);
        QCOMPARE(plot->isScaleShown(c), on);
        QCOMPARE(plot->pointCount(c), on ? 1200 : 0);
    }
    // After midnight, on the next day, the values the logger wrote then.
    const double midnight = epoch(d16, QTime(0, 0));
    QCOMPARE(plot->drawnAt(LogColumn::Therm1, midnight), double(float(LogGen::record(900).Therm1)));
    QCOMPARE(plot->drawnAt(LogColumn::Ph, midnight), double(float(LogGen::record(900).PhValue)));

    // A trace switched on gets its rows and its own scale with its unit.
    w->findChild<QCheckBox *>(QStringLiteral("chkTrace_1"))->click();
    QCOMPARE(plot->pointCount(LogColumn::Therm2), 1200);
    QVERIFY(plot->isScaleShown(LogColumn::Therm2));
    QCOMPARE(plot->scaleLabel(LogColumn::Therm2), QString::fromUtf8("Therm2 (\u00b0C)"));
    const ReviewPlot::Range therm2 = plot->scaleRange(LogColumn::Therm2);
    QVERIFY(therm2.contains(LogGen::record(0).Therm2) &&
            therm2.contains(LogGen::record(1199).Therm2));
    w->findChild<QCheckBox *>(QStringLiteral("chkTrace_1"))->click();
    QVERIFY(!plot->isTraceShown(LogColumn::Therm2));

    // The runs' starts are marked.
    QList<double> marks = plot->runMarks();
    std::sort(marks.begin(), marks.end());
    QCOMPARE(marks, (QList<double>{first, secondRun}));

    // The cursor reads out the row in effect: its time and each shown trace.
    w->setCursorTime(midnight + 30.5);
    const MeasurementRecord r = LogGen::record(930);
    const QString readout = w->findChild<QLabel *>(QStringLiteral("lblCursor"))->text();
    QVERIFY2(readout.startsWith(dateToText(DateValue{d16, QTime(0, 0, 30)})), qPrintable(readout));
    for (const QString &part :
         {QStringLiteral("Therm1: ") + numberToText(r.Therm1) + QString::fromUtf8(" \u00b0C"),
          QStringLiteral("pH: ") + numberToText(r.PhValue) + QStringLiteral(" pH"),
          QStringLiteral("Liters/min: ") + numberToText(r.LitersPerMin) + QStringLiteral(" L/min")})
        QVERIFY2(readout.contains(part), qPrintable(readout + QStringLiteral(" lacks ") + part));
    QVERIFY(!readout.contains(QStringLiteral("Therm2")));

    // A click on the plot moves the cursor there.
    const double target = epoch(d15, QTime(23, 50));
    QTest::mouseClick(plotArea(plot), Qt::LeftButton, {},
                      QPoint(int(plot->pixelOfTime(target)), plotArea(plot)->height() / 2));
    QVERIFY(w->cursorTime());
    QVERIFY(std::abs(*w->cursorTime() - target) < range.size() / 200);

    // Keys zoom and pan; Home shows everything again.
    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Plus);
    QCOMPARE(plot->timeRange().size(), range.size() / 2);
    QTest::keyClick(plot, Qt::Key_Left);
    QVERIFY(plot->timeRange().center() < range.center());
    QTest::keyClick(plot, Qt::Key_Home);
    QCOMPARE(plot->timeRange().lower, range.lower);
    QCOMPARE(plot->timeRange().upper, range.upper);

    w->close();
    QTRY_VERIFY(!w);
}

void TestReviewWindow::savePlotOfWhatIsShown()
{
    const QString file = m_dir.filePath(QStringLiteral("save.txt"));
    const QDate day(2026, 12, 15);
    LogGen::writeLog(file, QDateTime(day, QTime(12, 0)), 1000, 600);
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    ReviewWindow *w = windows.open(file);
    QSignalSpy shown(w, &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    w->setTraceShown(LogColumn::Liters, true);
    w->setTraceShown(LogColumn::Ph, false);
    // Three minutes in view, 12:02:00 to 12:05:00.
    w->setTimeRange(epoch(day, QTime(12, 2)), epoch(day, QTime(12, 5)));

    const QString csv = m_dir.filePath(QStringLiteral("shown.csv"));
    const QString png = m_dir.filePath(QStringLiteral("shown.png"));
    dialogs.saveAnswers = {csv, png};
    auto *save = w->findChild<QAction *>(QStringLiteral("mnuSavePlot"));
    QVERIFY(save->isEnabled());
    save->trigger();
    save->trigger();
    QCOMPARE(dialogs.saveDialogs.size(), 2);
    QCOMPARE(dialogs.saveDialogs[0].second,
             (QStringList{AppTexts::PngFilter, AppTexts::PdfFilter, AppTexts::CsvFilter}));
    QVERIFY(dialogs.messages.isEmpty());

    QFile table(csv);
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = table.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("time,therm1_C,flow_L_per_min,liters"));
    QCOMPARE(lines.size(), 1 + 181 + 1); // the title, a row a second, the last line's end
    const MeasurementRecord first = LogGen::record(120);
    QCOMPARE(lines.at(1), "2026-12-15T12:02:00," + QByteArray::number(first.Therm1) + ',' +
                              QByteArray::number(first.LitersPerMin) + ',' +
                              QByteArray::number(first.TotalLiters));
    QVERIFY(lines.at(181).startsWith("2026-12-15T12:05:00,"));
    QImage picture(png);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() >= 1600);
}

void TestReviewWindow::damageIsToldNotFatal()
{
    const QString file = m_dir.filePath(QStringLiteral("damaged.txt"));
    QCOMPARE(LogGen::writeLog(file, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 500, 100),
             qint64(100));
    QFile f(file);
    QVERIFY(f.open(QIODevice::Append));
    for (int i = 0; i < 1204; ++i)
        f.write("=SUM(A1:A9);;;\r\n");
    f.write("\"09:00:00\",1,2,3,4,5,6,7,\"8\"\r\n\"09:00:01\",1,2,3");
    f.close();
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(file);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    auto *damage = w->findChild<QLabel *>(QStringLiteral("lblDamage"));
    QVERIFY(damage->isVisible());
    // 12 header lines and 100 rows come first; the half row at the end counts.
    QCOMPARE(damage->text(), QStringLiteral("1.205 lines could not be read; first at line 113"));
    QCOMPARE(w->summary().rows, qint64(101));
    QCOMPARE(plotOf(*w)->pointCount(LogColumn::Therm1), 101);
}

void TestReviewWindow::noLogNoWindow_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a letter") << QByteArray("Dear operator,\nthe tank is full.\n");
    QTest::newRow("noise") << QByteArray(3 << 20, '\x01');
}

void TestReviewWindow::noLogNoWindow()
{
    QFETCH(QByteArray, content);
    const QString file = m_dir.filePath(QStringLiteral("not-a-log.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(file);
    bool everShown = false;
    struct ShowSpy : QObject
    {
        bool *shown;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                *shown = true;
            return false;
        }
    } spy;
    spy.shown = &everShown;
    w->installEventFilter(&spy);
    QTRY_VERIFY_WITH_TIMEOUT(!w, LongWait);
    QCOMPARE(dialogs.messages, (QList<ScriptedDialogs::Shown>{
                                   {AppTexts::reviewNoRows(file), AppTexts::OpenLogTitle}}));
    QVERIFY(!everShown);
    QVERIFY(windows.windows().isEmpty());

    // A file that is not there is told as such.
    QPointer<ReviewWindow> missing = windows.open(m_dir.filePath(QStringLiteral("nowhere.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(!missing, LongWait);
    QCOMPARE(dialogs.messages.size(), 2);
    QVERIFY(dialogs.messages[1].text.startsWith(
        QStringLiteral("Could not open log file %1: ")
            .arg(m_dir.filePath(QStringLiteral("nowhere.txt")))));
}

void TestReviewWindow::cancelDuringBigRead()
{
    // A log's head and then a terabyte of holes: the reading goes on far
    // longer than anything here waits, however fast the machine is, so
    // Cancel lands in the middle of it.
    const QString file = m_dir.filePath(QStringLiteral("huge.txt"));
    LogGen::writeLog(file, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 500, 20000);
    QFile huge(file);
    QVERIFY(huge.resize(qint64(1) << 40));
    QCOMPARE(readingThreads(), 0);
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(file);

    // The window comes up with its progress while the reading goes on,
    // and holds nothing of the rows yet.
    QTRY_VERIFY_WITH_TIMEOUT(w && w->isVisible(), LongWait);
    QVERIFY(w->isReading());
    QVERIFY(w->findChild<QProgressBar *>(QStringLiteral("barProgress"))->isVisible());
    QVERIFY(!w->columns());
    QCOMPARE(plotOf(*w)->pointCount(LogColumn::Therm1), 0);
    QCOMPARE(readingThreads(), 1);

    w->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
    QVERIFY(!w->isVisible());
    // The thread stops at the next piece.
    QTRY_VERIFY_WITH_TIMEOUT(!w, LongWait);
    QCOMPARE(readingThreads(), 0);
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(windows.windows().isEmpty());
}

void TestReviewWindow::notAFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "pipe" << AppTexts::ReviewPipe;
    QTest::newRow("folder") << "folder" << AppTexts::ReviewFolder;
    QTest::newRow("device") << "device" << AppTexts::ReviewDevice;
}

void TestReviewWindow::notAFileRefused()
{
    // Nothing writes to the pipe: a reading that opened it would wait for
    // ever, and the program could not end with its thread held there.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString name = dir.filePath(kind);
    if (kind == u"pipe")
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (kind == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(kind));
    else
        name = QStringLiteral("/dev/null");
    ScriptedDialogs dialogs;
    {
        LogReviews windows(dialogs);
        QPointer<ReviewWindow> w = windows.open(name);
        bool everShown = false;
        struct ShowSpy : QObject
        {
            bool *shown;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Show)
                    *shown = true;
                return false;
            }
        } spy;
        spy.shown = &everShown;
        w->installEventFilter(&spy);
        QTRY_VERIFY_WITH_TIMEOUT(!w, LongWait);
        QVERIFY(!everShown);
        QCOMPARE(readingThreads(), 0);
    }
    // One box, saying what is there instead of a log.
    QCOMPARE(dialogs.messages,
             (QList<ScriptedDialogs::Shown>{
                 {AppTexts::logOpenFailed(name, reason), AppTexts::OpenLogTitle}}));
}

void TestReviewWindow::openLogMenu()
{
    const QString file = m_dir.filePath(QStringLiteral("menu.txt"));
    LogGen::writeLog(file, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 1000, 60);
    WindowFixture f(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    // "Open Log..." stands above "Save Plot..." in the File menu.
    auto *menu = f.win.findChild<QMenu *>(QStringLiteral("mnuFile"));
    QVERIFY(menu);
    QStringList names;
    for (QAction *a : menu->actions())
        names << a->objectName();
    QCOMPARE(names.mid(0, 2), (QStringList{"mnuOpenLog", "mnuSavePlot"}));
    QCOMPARE(menu->actions().first()->text().remove(u'&'), QStringLiteral("Open Log..."));

    f.dialogs.fileAnswers = {file, file};
    menu->actions().first()->trigger();
    menu->actions().first()->trigger();
    QCOMPARE(f.dialogs.fileDialogs.size(), 2);
    QCOMPARE(f.dialogs.fileDialogs[0].title, AppTexts::OpenLogTitle);
    // Two windows on the same file, side by side.
    const QList<ReviewWindow *> open = f.monitor.reviews().windows();
    QCOMPARE(open.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(open[0]->columns() && open[1]->columns(), LongWait);
    QCOMPARE(open[0]->columns()->rowCount(), std::size_t(60));
    // A cancelled dialog opens nothing.
    menu->actions().first()->trigger();
    QCOMPARE(f.monitor.reviews().windows().size(), 2);

    // A pipe chosen in the dialog is refused in a box; the windows read on.
    const QString fifo = m_dir.filePath(QStringLiteral("menu-pipe"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    f.dialogs.fileAnswers = {fifo};
    menu->actions().first()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.monitor.reviews().windows().size(), 2, LongWait);
    QCOMPARE(f.dialogs.messages,
             (QList<ScriptedDialogs::Shown>{
                 {AppTexts::logOpenFailed(fifo, AppTexts::ReviewPipe), AppTexts::OpenLogTitle}}));
    QCOMPARE(readingThreads(), 0);
}

void TestReviewWindow::commandLine()
{
    QCommandLineParser parser;
    addReviewOptions(parser);
    QVERIFY(parser.parse({"qev", "--review", "a.txt", "--review=b.txt"}));
    QCOMPARE(reviewFiles(parser), (QStringList{"a.txt", "b.txt"}));

    const QString file = m_dir.filePath(QStringLiteral("cli.txt"));
    LogGen::writeLog(file, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 1000, 10);
    QVERIFY(parser.parse({"qev", "--review", file, "--review", file}));
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    openLogReviews(reviewFiles(parser), windows);
    QCOMPARE(windows.windows().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(windows.windows()[0]->columns() && windows.windows()[1]->columns(),
                             LongWait);
}

QTEST_MAIN(TestReviewWindow)
#include "tst_reviewwindow.moc"
