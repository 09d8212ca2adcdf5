// SPDX-License-Identifier: GPL-3.0-or-later
// "Save Plot...": the trend as a table of every tick, and as a picture of the
// graph as shown; a name that cannot be written, and a cancelled dialog.
#include "core/apptexts.h"
#include "logging/logger.h"
#include "measure/trendcsv.h"
#include "ui/logging/loggingcommands.h"
#include "ui/main/graph.h"
#include "ui/main/plotsaver.h"
#include "windowfixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

double at(int day, const char *time, int ms = 0)
{
    const QDateTime t(QDate(2026, 12, day), QTime::fromString(QLatin1String(time)).addMSecs(ms));
    return Graph::toAxisTime(t);
}

QByteArray lines(std::initializer_list<const char *> rows)
{
    QByteArray out;
    for (const char *r : rows)
        out += QByteArray(r) + '\n';
    return out;
}

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSavePlot : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void table_data();
    void table();
    void periodInEveryLocale_data();
    void periodInEveryLocale();
    void aDayAtOneASecond();

    void menuItemAboveExit();
    void csvAcrossMidnight();
    void pictures_data();
    void pictures();
    void unwritable_data();
    void unwritable();
    void cancelledWritesNothing();
    void neverOverTheOpenLogFile_data();
    void neverOverTheOpenLogFile();

private:
    std::unique_ptr<WindowFixture> window();
    void saveAs(WindowFixture &f, const QString &name);
};

void TestSavePlot::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestSavePlot::table_data()
{
    QTest::addColumn<TrendSeries>("ph");
    QTest::addColumn<TrendSeries>("temperature");
    QTest::addColumn<TrendSeries>("volts");
    QTest::addColumn<QByteArray>("expected");

    // As the plot tick adds them: volts, temperature, then pH, a little later each.
    QTest::newRow("one row a tick")
        << TrendSeries{{at(15, "10:00:00", 2), 7.0123}, {at(15, "10:00:01", 2), 6.5}}
        << TrendSeries{{at(15, "10:00:00", 1), 21.25}, {at(15, "10:00:01", 1), -0.5}}
        << TrendSeries{{at(15, "10:00:00"), 2.6}, {at(15, "10:00:01"), 0.00001}}
        << lines({"time,pH,temperature_C,volts", "2026-12-15T10:00:00,7.0123,21.25,2.6",
                  "2026-12-15T10:00:01,6.5,-0.5,1E-05"});
    QTest::newRow("a value not plotted leaves its cell empty")
        << TrendSeries{{at(15, "10:00:00"), 7},
                       {at(15, "10:00:01"), 7.1},
                       {at(15, "10:00:02"), 7.2}}
        << TrendSeries{{at(15, "10:00:00"), 20}, {at(15, "10:00:02"), 22}}
        << TrendSeries{{at(15, "10:00:00"), 2},
                       {at(15, "10:00:01"), 2.1},
                       {at(15, "10:00:02"), 2.2}}
        << lines({"time,pH,temperature_C,volts", "2026-12-15T10:00:00,7,20,2",
                  "2026-12-15T10:00:01,7.1,,2.1", "2026-12-15T10:00:02,7.2,22,2.2"});
    QTest::newRow("no pH point: the row takes the others' time")
        << TrendSeries{{at(15, "10:00:01", 2), 7.1}}
        << TrendSeries{{at(15, "10:00:00", 1), 20}, {at(15, "10:00:01", 1), 21}}
        << TrendSeries{{at(15, "10:00:00"), 2}, {at(15, "10:00:01"), 2.1}}
        << lines({"time,pH,temperature_C,volts", "2026-12-15T10:00:00,,20,2",
                  "2026-12-15T10:00:01,7.1,21,2.1"});
    QTest::newRow("ticks closer than a second stay apart")
        << TrendSeries{{at(15, "10:00:00"), 1}, {at(15, "10:00:00", 600), 2}}
        << TrendSeries{{at(15, "10:00:00"), 3}, {at(15, "10:00:00", 600), 4}}
        << TrendSeries{{at(15, "10:00:00"), 5}, {at(15, "10:00:00", 600), 6}}
        << lines({"time,pH,temperature_C,volts", "2026-12-15T10:00:00,1,3,5",
                  "2026-12-15T10:00:00,2,4,6"});
    QTest::newRow("nothing plotted") << TrendSeries{} << TrendSeries{} << TrendSeries{}
                                     << lines({"time,pH,temperature_C,volts"});
}

void TestSavePlot::table()
{
    QFETCH(TrendSeries, ph);
    QFETCH(TrendSeries, temperature);
    QFETCH(TrendSeries, volts);
    QTEST(trendCsv(ph, temperature, volts), "expected");
}

void TestSavePlot::periodInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("decimal comma") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("own digits") << QLocale(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("persian") << QLocale(QLocale::Persian, QLocale::Iran);
}

void TestSavePlot::periodInEveryLocale()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    const TrendSeries ph{{at(15, "23:59:59"), 7.25}};
    const TrendSeries temperature{{at(15, "23:59:59"), 1234.5}};
    const TrendSeries volts{{at(15, "23:59:59"), -0.125}};
    QCOMPARE(trendCsv(ph, temperature, volts),
             lines({"time,pH,temperature_C,volts", "2026-12-15T23:59:59,7.25,1234.5,-0.125"}));
}

void TestSavePlot::aDayAtOneASecond()
{
    constexpr int Day = 24 * 60 * 60;
    TrendSeries ph, temperature, volts;
    const double start = at(15, "12:00:00");
    for (int i = 0; i < Day; ++i) {
        volts.push_back({start + i, 2.5});
        temperature.push_back({start + i + 0.000001, 20});
        ph.push_back({start + i + 0.000002, 7});
    }
    const QList<QByteArray> rows = trendCsv(ph, temperature, volts).split('\n');
    QCOMPARE(rows.size(), Day + 2); // the header, then a line break after every row
    QCOMPARE(rows.at(1), QByteArray("2026-12-15T12:00:00,7,20,2.5"));
    QCOMPARE(rows.at(Day), QByteArray("2026-12-16T11:59:59,7,20,2.5"));
}

std::unique_ptr<WindowFixture> TestSavePlot::window()
{
    return std::make_unique<WindowFixture>(QString());
}

void TestSavePlot::saveAs(WindowFixture &f, const QString &name)
{
    f.dialogs.saveAnswers << name;
    f.ctl<QAction>("mnuSavePlot")->trigger();
}

void TestSavePlot::menuItemAboveExit()
{
    auto f = window();
    const QList<QAction *> items = f->ctl<QMenu>("mnuFile")->actions();
    QCOMPARE(items.size(), 6);
    QCOMPARE(items.at(0)->objectName(), QStringLiteral("mnuOpenLog"));
    QCOMPARE(items.at(1)->objectName(), QStringLiteral("mnuSavePlot"));
    QCOMPARE(items.at(1)->text().remove(u'&'), QStringLiteral("Save Plot..."));
    QCOMPARE(items.at(2)->objectName(), QStringLiteral("mnuPublishing"));
    QCOMPARE(items.at(3)->objectName(), QStringLiteral("mnuReport"));
    QCOMPARE(items.at(4)->objectName(), QStringLiteral("mnuFleet"));
    QCOMPARE(items.at(5)->objectName(), QStringLiteral("mnuExit"));
}

void TestSavePlot::csvAcrossMidnight()
{
    auto f = window();
    // Each reading of the clock is a millisecond later, as the three points
    // of a tick are never stamped at quite the same moment.
    f->clock.stepMs = 1;
    const double values[][3] = {{7.1, 19.5, 2.61}, {7.2, 19.75, 2.62}, {7.3, 20, 2.63}};
    const char *times[] = {"23:59:58", "23:59:59", "00:00:00"};
    for (int i = 0; i < 3; ++i) {
        f->clock.current =
            QDateTime(QDate(2026, 12, i < 2 ? 15 : 16), QTime::fromString(QLatin1String(times[i])));
        f->rec.PhValue = values[i][0];
        f->rec.PhTemp = values[i][1];
        f->rec.PhVolts = values[i][2];
        f->monitor.PlotTick();
    }
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("trend.csv"));
    saveAs(*f, name);

    const QByteArray table = readAll(name);
    QCOMPARE(table,
             lines({"time,pH,temperature_C,volts", "2026-12-15T23:59:58,7.1,19.5,2.61",
                    "2026-12-15T23:59:59,7.2,19.75,2.62", "2026-12-16T00:00:00,7.3,20,2.63"}));
    QDateTime previous;
    for (const QByteArray &row : table.trimmed().split('\n').mid(1)) {
        const QDateTime t =
            QDateTime::fromString(QString::fromLatin1(row.split(',').first()), Qt::ISODate);
        QVERIFY(t.isValid());
        QVERIFY2(!previous.isValid() || t > previous, row.constData());
        previous = t;
    }
    QVERIFY(f->dialogs.messages.isEmpty());
}

void TestSavePlot::pictures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("png") << QStringLiteral("trend.png") << QByteArray("\x89PNG");
    QTest::newRow("pdf") << QStringLiteral("trend.pdf") << QByteArray("%PDF-");
    QTest::newRow("suffix in capitals") << QStringLiteral("TREND.PDF") << QByteArray("%PDF-");
    QTest::newRow("no known suffix is a png") << QStringLiteral("trend") << QByteArray("\x89PNG");
}

void TestSavePlot::pictures()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, magic);
    auto f = window();
    for (int i = 0; i < 5; ++i) {
        f->rec.PhValue = 7 + i / 10.0;
        f->monitor.PlotTick();
        f->clock.current = f->clock.current.addSecs(1);
    }
    auto *graph = f->ctl<Graph>("CWGraph1");
    graph->redrawNow();
    const QSize shown = graph->size();
    const QRect plotRect = graph->plotRect();
    const Graph::Range range = graph->timeRange();

    QTemporaryDir dir;
    const QString name = dir.filePath(fileName);
    saveAs(*f, name);

    const QByteArray bytes = readAll(name);
    QVERIFY(bytes.startsWith(magic));
    if (magic.startsWith("\x89PNG")) {
        const QImage image = QImage::fromData(bytes, "png");
        QVERIFY(image.width() >= MinPngWidth);
        // The graph as shown, only larger.
        QCOMPARE(image.width() * shown.height() / shown.width(), image.height());
    } else {
        // One page the size of the graph, a point to a pixel.
        QVERIFY(bytes.contains(QStringLiteral("/MediaBox [0 0 %1.000000 %2.000000]")
                                   .arg(shown.width())
                                   .arg(shown.height())
                                   .toLatin1()));
    }
    QCOMPARE(graph->size(), shown);
    // Drawn again as shown on screen, not at the size of the picture.
    graph->redrawNow();
    QCOMPARE(graph->plotRect(), plotRect);
    QCOMPARE(graph->timeRange(), range);
    QVERIFY(f->dialogs.messages.isEmpty());
}

void TestSavePlot::unwritable_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("missing folder, csv") << QStringLiteral("missing/trend.csv");
    QTest::newRow("missing folder, png") << QStringLiteral("missing/trend.png");
    QTest::newRow("a folder's name, pdf") << QStringLiteral("folder.pdf");
}

void TestSavePlot::unwritable()
{
    QFETCH(QString, fileName);
    auto f = window();
    f->monitor.PlotTick();
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    const QString name = dir.filePath(fileName);
    saveAs(*f, name);

    QCOMPARE(f->dialogs.messages.size(), 1);
    const ScriptedDialogs::Shown shown = f->dialogs.messages.first();
    QCOMPARE(shown.title, AppTexts::SavePlotTitle);
    const QString before = AppTexts::plotSaveFailed(name, QString());
    QVERIFY2(shown.text.startsWith(before), qPrintable(shown.text));
    QVERIFY2(shown.text.size() > before.size() + 3, qPrintable(shown.text)); // the reason
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("folder.pdf")});
    QVERIFY(QDir(dir.filePath(QStringLiteral("folder.pdf"))).isEmpty());
}

void TestSavePlot::cancelledWritesNothing()
{
    auto f = window();
    f->monitor.PlotTick();
    f->ctl<QAction>("mnuSavePlot")->trigger(); // no answer: the dialog was cancelled

    QCOMPARE(f->dialogs.saveDialogs.size(), 1);
    QCOMPARE(f->dialogs.saveDialogs.first().first, QStringLiteral("Save Plot"));
    QCOMPARE(
        f->dialogs.saveDialogs.first().second,
        (QStringList{QStringLiteral("PNG image (*.png)"), QStringLiteral("PDF document (*.pdf)"),
                     QStringLiteral("CSV table (*.csv)")}));
    // Nothing was tried either: an empty name cannot be written and would be told.
    QVERIFY(f->dialogs.messages.isEmpty());
}

void TestSavePlot::neverOverTheOpenLogFile_data()
{
    QTest::addColumn<QString>("named"); // how the save dialog names the log file
    QTest::newRow("its name") << "run.csv";
    QTest::newRow("a link to it") << "link.csv";
    QTest::newRow("another spelling") << "sub/../run.csv";
}

void TestSavePlot::neverOverTheOpenLogFile()
{
    QFETCH(QString, named);
    QTemporaryDir dir; // outlives the logging into it
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    auto f = window();
    const QString log = dir.filePath(QStringLiteral("run.csv"));
    f->monitor.logger().chooseFile(log);
    QVERIFY(
        LoggingCommands(f->monitor.logger(), f->dialogs).start(Logger::FileChoice::Overwrite, 6));
    f->monitor.logger().tick();
    f->monitor.logger().waitForRows();
    QFile before(log);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray rows = before.readAll();
    before.close();

    QVERIFY(QFile::link(log, dir.filePath(QStringLiteral("link.csv"))));
    f->monitor.PlotTick();
    const QString target = dir.filePath(named);
    saveAs(*f, target);
    QCOMPARE(f->dialogs.messageTexts(),
             QStringList{AppTexts::plotSaveFailed(target, AppTexts::PlotOverLogFile)});
    QFile after(log);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), rows);
    // Logging goes on into the same file.
    f->monitor.logger().tick();
    f->monitor.logger().waitForRows();
    after.seek(0);
    QVERIFY(after.readAll().size() > rows.size());
}

QTEST_MAIN(TestSavePlot)
#include "tst_saveplot.moc"
