// SPDX-License-Identifier: GPL-3.0-or-later
// Whole log files read back: damaged lines, lines cut anywhere, a round trip
// through the logger's own format, files that are no log, the drawing summary
// and the table of what is shown.

#include "logging/logformat.h"
#include "logparsing.h"
#include "review/logparser.h"
#include "review/logreadjob.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

class TestLogFiles : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void damage_data();
    void damage();
    void piecesDoNotMatter();
    void roundTrip_data();
    void roundTrip();
    void notALog_data();
    void notALog();
    void envelopeKeepsExtremes();
    void envelopeFewRowsAsTheyAre();
    void shownTable();
};

void TestLogFiles::damage_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<int>("damaged");  // lines
    QTest::addColumn<int>("rowsRead"); // of the damage itself

    QTest::newRow("half a row at the end") << QByteArray("\"12:00:03\",20.1,20") << 1 << 0;
    QTest::newRow("last row without line end") << row("12:00:03").chopped(2) << 0 << 1;
    QTest::newRow("cut inside the last text") << row("12:00:03").chopped(4) << 1 << 0;
    QTest::newRow("saved by a spreadsheet with semicolons")
        << QByteArray("12:00:03;20,1;20,2;20,3;-1,5;7,02;900;120;1234,5\r\n") << 1 << 0;
    QTest::newRow("an item missing")
        << QByteArray("\"12:00:03\",20.1,20.2,20.3,-1.5,7.02,900,\"1\"\r\n") << 1 << 0;
    QTest::newRow("an item too many")
        << QByteArray("\"12:00:03\",20.1,20.2,20.3,-1.5,7.02,900,120,\"1\",5\r\n") << 1 << 0;
    QTest::newRow("a number with a comma inside quotes")
        << QByteArray("\"12:00:03\",\"20,1\",20.2,20.3,-1.5,7.02,900,120,\"1\"\r\n") << 1 << 0;
    QTest::newRow("no number") << QByteArray("\"12:00:03\",x,20.2,20.3,-1.5,7.02,900,120,\"1\"\r\n")
                               << 1 << 0;
    QTest::newRow("no time") << QByteArray("\"lunch\",20.1,20.2,20.3,-1.5,7.02,900,120,\"1\"\r\n")
                             << 1 << 0;
    QTest::newRow("quote left open")
        << QByteArray("\"12:00:03,20.1,20.2,20.3,-1.5,7.02,900,120,1\r\n") << 1 << 0;
    QTest::newRow("text after a closing quote")
        << QByteArray("\"12:00:03\"x,20.1,20.2,20.3,-1.5,7.02,900,120,\"1\"\r\n") << 1 << 0;
    QTest::newRow("unquoted but readable")
        << QByteArray("12:00:03,20.1,20.2,20.3,-1.5,7.02,900,120,1234.5\r\n") << 0 << 1;
    QTest::newRow("a stranger's text line") << QByteArray("\"Operator: Kim\"\r\n") << 1 << 0;
    QTest::newRow("empty litres item is a row with a gap")
        << QByteArray("\"12:00:03\",20.1,20.2,20.3,-1.5,7.02,900,120,\"\"\r\n") << 0 << 1;
    QByteArray blob;
    for (int i = 0; i < 3000; ++i) {
        const char c = char((i * 73 + 11) % 256);
        blob += c == '\n' || c == '\r' ? 'x' : c;
    }
    blob[1000] = '\n';
    blob[2000] = '\n';
    blob += '\n';
    QTest::newRow("binary blob") << blob << 3 << 0;
    QTest::newRow("10 MB line") << QByteArray(10 << 20, 'x') + "\r\n" << 1 << 0;
    QTest::newRow("10 MB line of commas and quotes")
        << QByteArray(5 << 20, ',') + QByteArray(5 << 20, '"') + "\r\n"
        << 1 << 0;
    QTest::newRow("10 MB at the end") << QByteArray(10 << 20, '7') << 1 << 0;
}

void TestLogFiles::damage()
{
    QFETCH(QByteArray, damage);
    QFETCH(int, damaged);
    QFETCH(int, rowsRead);
    // Three good rows, the damage on line 16, and two good rows after it
    // unless the damage ends the file.
    const QByteArray before =
        header(QDate(2026, 12, 15)) + row("12:00:00") + row("12:00:01") + row("12:00:02");
    const bool atEnd = !damage.endsWith('\n');
    const QByteArray after = atEnd ? QByteArray() : row("12:00:04") + row("12:00:05");
    const Parsed p = parse(before + damage + after, 1 << 20);
    QCOMPARE(p.summary.damagedLines, qint64(damaged));
    QCOMPARE(p.summary.firstDamagedLine, damaged ? qint64(16) : qint64(0));
    QCOMPARE(p.summary.rows, qint64(3 + rowsRead + (atEnd ? 0 : 2)));
    QCOMPARE(p.columns->rowCount(), std::size_t(p.summary.rows));
    QCOMPARE(p.columns->value(LogColumn::Therm1, 0), 20.5f);
    if (!atEnd)
        QCOMPARE(::times(*p.columns).last(), QStringLiteral("2026-12-15T12:00:05"));
}

void TestLogFiles::piecesDoNotMatter()
{
    QByteArray file = header(QDate(2026, 12, 15));
    for (int i = 0; i < 500; ++i)
        file += row(QTime(12, 0).addSecs(i).toString(QStringLiteral("HH:mm:ss")), 20 + i * 0.01);
    file += QByteArray(100000, 'z') + "\n" + header(QDate(2026, 12, 16)) + row("00:00:01");
    const Parsed whole = parse(file, std::size_t(file.size()));
    QCOMPARE(whole.summary.rows, qint64(501));
    QCOMPARE(whole.summary.damagedLines, qint64(1));
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        const Parsed p = parse(file, piece);
        QCOMPARE(p.summary.rows, whole.summary.rows);
        QCOMPARE(p.summary.damagedLines, whole.summary.damagedLines);
        QCOMPARE(p.summary.firstDamagedLine, whole.summary.firstDamagedLine);
        QCOMPARE(times(*p.columns), times(*whole.columns));
        for (std::size_t i = 0; i < p.columns->rowCount(); ++i)
            QCOMPARE(p.columns->value(LogColumn::Therm1, i),
                     whole.columns->value(LogColumn::Therm1, i));
    }
}

void TestLogFiles::roundTrip_data()
{
    QTest::addColumn<QString>("writtenIn");
    QTest::addColumn<QString>("readIn");
    QTest::newRow("English") << "en_US"
                             << "en_US";
    QTest::newRow("German") << "de_DE"
                            << "de_DE";
    QTest::newRow("German read in English") << "de_DE"
                                            << "en_US";
    QTest::newRow("English read in German") << "en_US"
                                            << "de_DE";
    QTest::newRow("Swedish") << "sv_SE"
                             << "sv_SE";
}

void TestLogFiles::roundTrip()
{
    // Rows the logger's own format functions write in one locale, read in
    // another: every number comes back (to the float it is held in), every
    // time to the second.
    QFETCH(QString, writtenIn);
    QFETCH(QString, readIn);
    QLocale::setDefault(QLocale(writtenIn));
    std::vector<MeasurementRecord> records;
    for (double t : {0.0, 1.0, 3601.5, 43210.0, 86399.0, 86400.0 * 2.5})
        records.push_back(LogGen::record(t));
    MeasurementRecord odd;
    odd.Therm1 = -12.75;
    odd.Therm2 = 0.00001; // written in exponent form
    odd.Therm3 = 123.456789012345;
    odd.PhMillivolts = -413.2;
    odd.PhValue = 14;
    odd.FlowHz = 1999.99;
    odd.LitersPerMin = 0;
    odd.TotalLiters = 98765.43;
    records.push_back(odd);
    MeasurementRecord huge = odd;
    huge.TotalLiters = 1.5e15;
    records.push_back(huge);

    const QDate day(2026, 12, 15);
    QByteArray file = LogFormat::header(records[0], day, QStringLiteral("log.txt")).toLocal8Bit();
    QList<QTime> written;
    QTime t(23, 59, 57);
    for (const MeasurementRecord &r : records) {
        // The litres item is the read-out's text, in the writer's locale.
        file += LogFormat::row(r, t, numberToText(r.TotalLiters)).toLocal8Bit();
        written << t;
        t = t.addSecs(1);
    }
    QLocale::setDefault(QLocale(readIn));
    const Parsed p = parse(file);
    QCOMPARE(p.summary.damagedLines, qint64(0));
    QCOMPARE(p.columns->rowCount(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const MeasurementRecord &r = records[i];
        const std::array<double, LogColumnCount> expected = {r.Therm1,       r.Therm2,     r.Therm3,
                                                             r.PhMillivolts, r.PhValue,    r.FlowHz,
                                                             r.LitersPerMin, r.TotalLiters};
        for (std::size_t c = 0; c < LogColumnCount; ++c)
            QCOMPARE(p.columns->value(static_cast<LogColumn>(c), i),
                     static_cast<float>(expected[c]));
        const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(p.columns->time(i)));
        QCOMPARE(at.time(), written[qsizetype(i)]);
        QCOMPARE(at.date(), written[qsizetype(i)] < QTime(12, 0) ? day.addDays(1) : day);
    }
}

void TestLogFiles::notALog_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << header(QDate(2026, 12, 15));
    QTest::newRow("another program's table") << QByteArray("a,b,c\n1,2,3\n4,5,6\n");
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 5000; ++i)
        png += char(i * 31);
    QTest::newRow("a picture") << png;
    // Taken for something else before the rows are reached.
    QTest::newRow("two megabytes of noise, then a log")
        << QByteArray(2 << 20, 'q') + header(QDate(2026, 12, 15)) + row("12:00:00");
}

void TestLogFiles::notALog()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("file"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    LogReadProgress progress;
    const LogReadResult r = readLogFile(name, progress);
    QCOMPARE(r.outcome, LogReadResult::Outcome::NoRows);
    QVERIFY(!r.columns);
    QVERIFY(progress.bytes.load() <= 2 << 20);

    LogReadProgress again;
    const LogReadResult missing = readLogFile(dir.filePath(QStringLiteral("missing")), again);
    QCOMPARE(missing.outcome, LogReadResult::Outcome::CannotOpen);
    QVERIFY(!missing.reason.isEmpty());
}

void TestLogFiles::envelopeKeepsExtremes()
{
    // 100,000 rows a second apart, flat but for a spike down and one up.
    LogColumns c;
    const qint64 start = 1'800'000'000;
    for (qint64 i = 0; i < 100000; ++i) {
        std::array<double, LogColumnCount> v{};
        v.fill(1);
        v[0] = i == 33333 ? -50 : i == 77777 ? 90 : 1;
        QVERIFY(c.append(start + i, v));
    }
    c.finish();
    QVector<double> keys;
    QVector<double> values;
    c.envelope(LogColumn::Therm1, double(start), double(start + 99999), 100, keys, values);
    QVERIFY(keys.size() <= 2 * 100 + 2);
    QVERIFY(values.contains(-50));
    QVERIFY(values.contains(90));
    QVERIFY(std::is_sorted(keys.begin(), keys.end()));
    // Each spike is drawn in its own pixel column.
    const auto low = keys[values.indexOf(-50)];
    QVERIFY(std::abs(low - double(start + 33333)) <= 1000);
    const auto high = keys[values.indexOf(90)];
    QVERIFY(std::abs(high - double(start + 77777)) <= 1000);

    // The row in effect at a moment, and the first row after one.
    QCOMPARE(c.rowAt(double(start) + 10.5), std::size_t(10));
    QCOMPARE(c.rowAt(double(start) - 5), std::size_t(0));
    QCOMPARE(c.lowerBound(double(start) + 10.5), std::size_t(11));
    QCOMPARE(c.lowerBound(double(start + 200000)), c.rowCount());
    QVERIFY(c.bytesHeld() <= 40 * c.rowCount());
}

void TestLogFiles::envelopeFewRowsAsTheyAre()
{
    LogColumns c;
    for (int i = 0; i < 50; ++i) {
        std::array<double, LogColumnCount> v{};
        v[7] = i == 20 ? std::nan("") : i;
        QVERIFY(c.append(1000 + i * 10, v));
    }
    c.finish();
    QVector<double> keys;
    QVector<double> values;
    // Rows 10 to 30 in view, drawn as they are, with one row beyond each edge.
    c.envelope(LogColumn::Liters, 1100, 1300, 500, keys, values);
    QCOMPARE(keys.size(), 22);
    QCOMPARE(keys.first(), 1090.0);
    QCOMPARE(keys.last(), 1300.0);   // a row right at the edge ends it
    QVERIFY(std::isnan(values[11])); // the gap stays a gap
    QCOMPARE(values[12], 21.0);
}

void TestLogFiles::shownTable()
{
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const Parsed p = parse(header(QDate(2026, 12, 15)) + row("12:00:00", 20.25) +
                           row("12:00:01", -3.5) + row("12:00:02", 7) +
                           QByteArray("\"12:00:03\",20.1,20.2,20.3,-1.5,7.02,900,120,\"\"\r\n"));
    const double t0 = p.columns->time(1);
    const QByteArray csv =
        reviewCsv(*p.columns, t0, t0 + 2, {LogColumn::Therm1, LogColumn::Liters});
    const QList<QByteArray> lines = csv.split('\n');
    QCOMPARE(lines.value(0), QByteArray("time,therm1_C,liters"));
    QCOMPARE(lines.value(1), QByteArray("2026-12-15T12:00:01,-3.5,0"));
    QCOMPARE(lines.value(2), QByteArray("2026-12-15T12:00:02,7,0"));
    QCOMPARE(lines.value(3), QByteArray("2026-12-15T12:00:03,20.1,"));
    QCOMPARE(lines.size(), 5); // and the last line's end
}

QTEST_GUILESS_MAIN(TestLogFiles)
#include "tst_logfiles.moc"
