// SPDX-License-Identifier: GPL-3.0-or-later
// Reading log files back: time forms, litres texts, days across midnight and
// across appended runs, damaged lines, a round trip through the logger's own
// format, the drawing summary and the table of what is shown.

#include "loggen.h"

#include "logging/logformat.h"
#include "measure/textforms.h"
#include "review/logcolumns.h"
#include "review/logparser.h"
#include "review/logreadjob.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

struct Parsed
{
    std::unique_ptr<LogColumns> columns = std::make_unique<LogColumns>();
    LogReadSummary summary;
};

const QDate Fallback(2026, 1, 1);

// Fed in small pieces, so lines cross the pieces' edges as they do in a file.
Parsed parse(const QByteArray &bytes, std::size_t piece = 4096, const QLocale &locale = QLocale())
{
    Parsed p;
    LogParser parser(*p.columns, Fallback, locale);
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(piece))
        parser.feed(bytes.constData() + at,
                    std::size_t(std::min<qsizetype>(qsizetype(piece), bytes.size() - at)));
    parser.finish();
    p.columns->finish();
    p.summary = parser.summary();
    return p;
}

QByteArray header(const QDate &date)
{
    MeasurementRecord r;
    r.SerialNumber = QStringLiteral("S\"N\"1");
    return LogFormat::header(r, date, QStringLiteral("C:\\logs\\tank, \"A\".txt")).toLocal8Bit();
}

QByteArray row(const QString &time, double therm1 = 20.5)
{
    MeasurementRecord r = LogGen::record(0);
    r.Therm1 = therm1;
    const QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    Q_ASSERT(t.isValid());
    return LogFormat::row(r, t, numberToText(r.TotalLiters)).toLocal8Bit();
}

QStringList times(const LogColumns &c)
{
    QStringList out;
    for (std::size_t i = 0; i < c.rowCount(); ++i)
        out << QDateTime::fromSecsSinceEpoch(qint64(c.time(i))).toString(Qt::ISODate);
    return out;
}

QByteArray withLf(QByteArray crlf)
{
    return crlf.replace("\r\n", "\n");
}

} // namespace

class TestLogParser : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void timeForms_data();
    void timeForms();
    void localeTimeForms_data();
    void localeTimeForms();
    void litersTexts_data();
    void litersTexts();
    void days_data();
    void days();
    void clocksGoBack();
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

void TestLogParser::timeForms_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<int>("seconds"); // -1: not a time

    const auto at = [](int h, int m, int s) { return (h * 60 + m) * 60 + s; };
    QTest::newRow("24-hour") << QByteArray("13:02:03") << at(13, 2, 3);
    QTest::newRow("24-hour one-digit hour") << QByteArray("9:02:03") << at(9, 2, 3);
    QTest::newRow("midnight") << QByteArray("00:00:00") << 0;
    QTest::newRow("last second") << QByteArray("23:59:59") << at(23, 59, 59);
    QTest::newRow("periods") << QByteArray("13.02.03") << at(13, 2, 3);
    QTest::newRow("PM") << QByteArray("1:02:03 PM") << at(13, 2, 3);
    QTest::newRow("AM") << QByteArray("1:02:03 AM") << at(1, 2, 3);
    QTest::newRow("12 AM is midnight") << QByteArray("12:00:01 AM") << 1;
    QTest::newRow("12 PM is noon") << QByteArray("12:30:05 PM") << at(12, 30, 5);
    QTest::newRow("11 PM") << QByteArray("11:59:59 PM") << at(23, 59, 59);
    QTest::newRow("pm small") << QByteArray("1:02:03 pm") << at(13, 2, 3);
    QTest::newRow("p.m.") << QByteArray("1:02:03 p.m.") << at(13, 2, 3);
    QTest::newRow("marker first") << QByteArray("PM 1:02:03") << at(13, 2, 3);
    QTest::newRow("marker without space") << QByteArray("1:02:03PM") << at(13, 2, 3);
    QTest::newRow("hour 24") << QByteArray("24:00:00") << -1;
    QTest::newRow("minute 60") << QByteArray("13:60:00") << -1;
    QTest::newRow("second 60") << QByteArray("13:00:60") << -1;
    QTest::newRow("no seconds") << QByteArray("13:02") << -1;
    QTest::newRow("four groups") << QByteArray("13:02:03:04") << -1;
    QTest::newRow("one-digit minute") << QByteArray("13:2:03") << -1;
    QTest::newRow("three-digit hour") << QByteArray("013:02:03") << -1;
    QTest::newRow("PM after 12") << QByteArray("13:02:03 PM") << -1;
    QTest::newRow("hour 0 with AM") << QByteArray("0:02:03 AM") << -1;
    QTest::newRow("other letters") << QByteArray("1:02:03 XM") << -1;
    QTest::newRow("word") << QByteArray("noon") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("date and time") << QByteArray("2026-12-15 13:02:03") << -1;
}

void TestLogParser::timeForms()
{
    QFETCH(QByteArray, item);
    QFETCH(int, seconds);
    const std::optional<int> t = parseTimeOfDay(item, QLocale::c());
    QCOMPARE(t.value_or(-1), seconds);
}

void TestLogParser::localeTimeForms_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name : {"C", "en_US", "de_DE", "sv_SE", "fi_FI", "en_GB", "ko_KR", "zh_CN",
                             "ja_JP", "ar_EG", "fa_IR", "hi_IN", "bn_BD"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestLogParser::localeTimeForms()
{
    // Each locale's long time form as the logger writes it there, read in
    // the same locale.
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    for (const QTime t : {QTime(0, 0, 5), QTime(9, 8, 7), QTime(12, 34, 56), QTime(23, 59, 59)}) {
        const QString written = dateToText(DateValue{QDate(), t});
        const std::optional<int> read = parseTimeOfDay(written.toLocal8Bit(), QLocale());
        QVERIFY2(read, qPrintable(written));
        QCOMPARE(*read, t.msecsSinceStartOfDay() / 1000);
    }
}

void TestLogParser::litersTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("item");
    QTest::addColumn<double>("liters"); // NaN: a gap

    const double gap = std::nan("");
    QTest::newRow("period") << "C"
                            << "1234.5" << 1234.5;
    QTest::newRow("comma read in C") << "C"
                                     << "1234,5" << 1234.5;
    QTest::newRow("period read in de") << "de_DE"
                                       << "1234.5" << 1234.5;
    QTest::newRow("comma read in de") << "de_DE"
                                      << "1234,5" << 1234.5;
    QTest::newRow("whole") << "C"
                           << "120" << 120.0;
    QTest::newRow("negative comma") << "C"
                                    << "-0,25" << -0.25;
    QTest::newRow("exponent comma") << "C"
                                    << "1,5E+15" << 1.5e15;
    QTest::newRow("small exponent") << "C"
                                    << "1E-05" << 1e-05;
    QTest::newRow("empty") << "C"
                           << "" << gap;
    QTest::newRow("both separators") << "C"
                                     << "1.234,5" << gap;
    QTest::newRow("two commas") << "C"
                                << "1,234,5" << gap;
    QTest::newRow("text") << "C"
                          << "abc" << gap;
    QTest::newRow("blank") << "C"
                           << " " << gap;
    QTest::newRow("arabic separator and digits")
        << "ar_EG" << QString::fromUtf8("\u0661\u0662\u066b\u0665") << 12.5;
}

void TestLogParser::litersTexts()
{
    QFETCH(QString, locale);
    QFETCH(QString, item);
    QFETCH(double, liters);
    const std::optional<double> v = parseLitersText(item.toLocal8Bit(), QLocale(locale));
    if (std::isnan(liters))
        QVERIFY2(!v, qPrintable(QString::number(v.value_or(0))));
    else
        QCOMPARE(v.value_or(std::nan("")), liters);
}

void TestLogParser::days_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("undated");
    QTest::addColumn<int>("secondRun"); // the row the second run starts at

    const QDate d15(2026, 12, 15);
    const QDate d16(2026, 12, 16);
    const QByteArray acrossMidnight =
        header(d15) + row("23:59:58") + row("23:59:59") + row("00:00:00") + row("00:00:01");
    const QStringList acrossTimes = {"2026-12-15T23:59:58", "2026-12-15T23:59:59",
                                     "2026-12-16T00:00:00", "2026-12-16T00:00:01"};
    QTest::newRow("across midnight") << acrossMidnight << acrossTimes << 1 << 0 << 0;
    QTest::newRow("LF line ends") << withLf(acrossMidnight) << acrossTimes << 1 << 0 << 0;
    QTest::newRow("same second twice is the same day")
        << header(d15) + row("10:00:00") + row("10:00:00") + row("10:00:01")
        << QStringList{"2026-12-15T10:00:00", "2026-12-15T10:00:00", "2026-12-15T10:00:01"} << 1
        << 0 << 0;
    QTest::newRow("two days across two midnights")
        << header(d15) + row("12:00:00") + row("00:00:00") + row("12:00:00") + row("00:00:00")
        << QStringList{"2026-12-15T12:00:00", "2026-12-16T00:00:00", "2026-12-16T12:00:00",
                       "2026-12-17T00:00:00"}
        << 1 << 0 << 0;
    // The appended run's header gives its day: an earlier time after it is
    // not the next day.
    QTest::newRow("appended run after midnight")
        << acrossMidnight + header(d16) + row("07:00:00") + row("08:00:00")
        << acrossTimes + QStringList{"2026-12-16T07:00:00", "2026-12-16T08:00:00"} << 2 << 0 << 4;
    // Not the next day by an earlier time: the header says which.
    QTest::newRow("appended run the same day, earlier")
        << header(d15) + row("10:00:00") + header(d15) + row("09:00:00")
        << QStringList{"2026-12-15T09:00:00", "2026-12-15T10:00:00"} << 2 << 0 << 1;
    QTest::newRow("appended run days later")
        << header(d15) + row("23:00:00") + header(QDate(2026, 12, 20)) + row("07:00:00")
        << QStringList{"2026-12-15T23:00:00", "2026-12-20T07:00:00"} << 2 << 0 << 1;
    const QByteArray noDate =
        LogFormat::line(
            {LogFormat::textItem(QStringLiteral("Kolmira Science QEV Logging Program"))})
            .toLocal8Bit();
    const QByteArray badDate =
        LogFormat::line({LogFormat::textItem(QStringLiteral("Kolmira Science QEV Logging Program")),
                         QStringLiteral("#2026-13-45#")})
            .toLocal8Bit();
    const QByteArray noisyDate =
        LogFormat::line({LogFormat::textItem(QStringLiteral("Kolmira Science QEV Logging Program")),
                         QStringLiteral("#20x6-12-16#")})
            .toLocal8Bit();
    // Without a date the run goes on from the run before.
    QTest::newRow("run without date, later time")
        << header(d15) + row("10:00:00") + noDate + row("11:00:00")
        << QStringList{"2026-12-15T10:00:00", "2026-12-15T11:00:00"} << 2 << 1 << 1;
    QTest::newRow("run without date, earlier time")
        << header(d15) + row("10:00:00") + noDate + row("09:00:00")
        << QStringList{"2026-12-15T10:00:00", "2026-12-16T09:00:00"} << 2 << 1 << 1;
    QTest::newRow("run with an impossible date")
        << header(d15) + row("10:00:00") + badDate + row("09:00:00")
        << QStringList{"2026-12-15T10:00:00", "2026-12-16T09:00:00"} << 2 << 1 << 1;
    QTest::newRow("run with a damaged date")
        << header(d15) + row("10:00:00") + noisyDate + row("10:30:00")
        << QStringList{"2026-12-15T10:00:00", "2026-12-15T10:30:00"} << 2 << 1 << 1;
    QTest::newRow("first run without date")
        << noDate + row("10:00:00") + header(d16) + row("09:00:00")
        << QStringList{"2026-01-01T10:00:00", "2026-12-16T09:00:00"} << 2 << 1 << 1;
    QTest::newRow("rows before any header")
        << row("23:59:59") + row("00:00:01") + header(d16) + row("09:00:00")
        << QStringList{"2026-01-01T23:59:59", "2026-01-02T00:00:01", "2026-12-16T09:00:00"} << 2
        << 1 << 2;
    QTest::newRow("header without rows is no run")
        << header(d15) + header(d16) + row("09:00:00") << QStringList{"2026-12-16T09:00:00"} << 1
        << 0 << 0;
}

void TestLogParser::days()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, times);
    QFETCH(int, runs);
    QFETCH(int, undated);
    QFETCH(int, secondRun);
    const Parsed p = parse(file);
    QCOMPARE(::times(*p.columns), times);
    QCOMPARE(int(p.columns->runs().size()), runs);
    QCOMPARE(p.summary.runsWithoutDate, undated);
    QCOMPARE(p.summary.damagedLines, 0);
    QCOMPARE(p.summary.rows, qint64(times.size()));
    // Each run is marked at its first row (rows and runs in time order).
    QStringList starts;
    for (const LogRun &run : p.columns->runs())
        starts << QDateTime::fromSecsSinceEpoch(qint64(run.startTime)).toString(Qt::ISODate);
    QStringList expectedStarts{times.first()};
    if (runs == 2)
        expectedStarts << times.at(secondRun);
    expectedStarts.sort();
    QCOMPARE(starts, expectedStarts);
}

void TestLogParser::clocksGoBack()
{
    // The night the clocks go back the logger writes the hour from 2 to 3
    // twice; that is no new day, and the rows stay 20 minutes apart.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QByteArray file = header(QDate(2026, 10, 25));
    for (const char *t : {"01:20:00", "01:40:00", "02:00:00", "02:20:00", "02:40:00", "02:00:00",
                          "02:20:00", "02:40:00", "03:00:00", "03:20:00"})
        file += row(t);
    const Parsed p = parse(file);
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    QCOMPARE(p.columns->rowCount(), std::size_t(10));
    for (std::size_t i = 1; i < p.columns->rowCount(); ++i)
        QCOMPARE(p.columns->time(i) - p.columns->time(i - 1), 1200.0);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(p.columns->firstTime()), Qt::UTC),
             QDateTime(QDate(2026, 10, 24), QTime(23, 20), Qt::UTC));
}

void TestLogParser::damage_data()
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

void TestLogParser::damage()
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

void TestLogParser::piecesDoNotMatter()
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

void TestLogParser::roundTrip_data()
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

void TestLogParser::roundTrip()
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

void TestLogParser::notALog_data()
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

void TestLogParser::notALog()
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

void TestLogParser::envelopeKeepsExtremes()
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

void TestLogParser::envelopeFewRowsAsTheyAre()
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

void TestLogParser::shownTable()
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

QTEST_GUILESS_MAIN(TestLogParser)
#include "tst_logparser.moc"
