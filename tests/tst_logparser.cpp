// SPDX-License-Identifier: GPL-3.0-or-later
// Reading log rows back: time forms, litres texts, days across midnight and
// across appended runs, clocks set back (whole files are in tst_logfiles).

#include "logging/logformat.h"
#include "logparsing.h"
#include "review/logparser.h"

#include <QDateTime>
#include <QSet>
#include <QTest>
#include <cmath>

class TestLogParser : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void timeForms_data();
    void timeForms();
    void localeTimeForms_data();
    void localeTimeForms();
    void localeTimeItems_data();
    void localeTimeItems();
    void everyLocaleTimeRoundTrip_data();
    void everyLocaleTimeRoundTrip();
    void litersTexts_data();
    void litersTexts();
    void days_data();
    void days();
    void clocksGoBack();
    void autumnChangeInFileOrder_data();
    void autumnChangeInFileOrder();
    void emptyItemsAreGaps_data();
    void emptyItemsAreGaps();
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
    // Where a form has a space, a writer may have put any kind of space (Qt's
    // newer English forms put a narrow no-break one before AM and PM).
    QTest::newRow("narrow no-break space before AM")
        << QByteArray("11:55:00\u202FAM") << at(11, 55, 0);
    QTest::newRow("no-break space before PM") << QByteArray("1:02:03\u00A0PM") << at(13, 2, 3);
    QTest::newRow("thin space after the marker") << QByteArray("PM\u20091:02:03") << at(13, 2, 3);
    QTest::newRow("narrow no-break space around 24-hour")
        << QByteArray("\u202F13:02:03\u202F") << at(13, 2, 3);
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
                             "ja_JP", "ar_EG", "fa_IR", "hi_IN", "bn_BD",
                             // words and the day's half ahead of the numbers
                             "ee_GH", "zh_TW", "dz_BT"})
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

void TestLogParser::localeTimeItems_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("seconds"); // -1: not a time

    const auto at = [](int h, int m, int s) { return (h * 60 + m) * 60 + s; };
    QTest::newRow("marker first, narrow no-break space")
        << "ko_KR" << QString::fromUtf8("\uC624\uD6C4\u202F1:02:03") << at(13, 2, 3);
    QTest::newRow("no-break space in a German time")
        << "de_DE" << QString::fromUtf8("13:02:03\u00A0") << at(13, 2, 3);
    QTest::newRow("words around the numbers")
        << "dz"
        << QString::fromUtf8("\u0F46\u0F74\u0F0B\u0F5A\u0F7C\u0F51\u0F0B \u0F21 "
                             "\u0F66\u0F90\u0F62\u0F0B\u0F58\u0F0B \u0F20\u0F22:\u0F20\u0F23 "
                             "\u0F55\u0FB1\u0F72\u0F0B\u0F46\u0F0B")
        << at(13, 2, 3);
    // Which half of the day is not told: no time rather than a guess.
    QTest::newRow("words around the numbers, the day's half missing")
        << "dz"
        << QString::fromUtf8("\u0F46\u0F74\u0F0B\u0F5A\u0F7C\u0F51\u0F0B \u0F21 "
                             "\u0F66\u0F90\u0F62\u0F0B\u0F58\u0F0B \u0F20\u0F22:\u0F20\u0F23")
        << -1;
}

void TestLogParser::localeTimeItems()
{
    QFETCH(QString, locale);
    QFETCH(QString, item);
    QFETCH(int, seconds);
    QCOMPARE(parseTimeOfDay(item.toUtf8(), QLocale(locale)).value_or(-1), seconds);
}

void TestLogParser::everyLocaleTimeRoundTrip_data()
{
    QTest::addColumn<QLocale>("locale");
    QSet<QString> names;
    for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        QString name = locale.bcp47Name();
        while (names.contains(name))
            name += u'+';
        names.insert(name);
        QTest::newRow(qPrintable(name)) << locale;
    }
}

void TestLogParser::everyLocaleTimeRoundTrip()
{
    // A row's time as the logger writes it in the locale, read back in the
    // same locale, to the second (to the minute where the form has no seconds).
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    const bool seconds = longTimeFormat(locale).contains(u's');
    for (const QTime t : {QTime(0, 0, 5), QTime(1, 2, 3), QTime(9, 8, 7), QTime(11, 55, 0),
                          QTime(12, 34, 56), QTime(13, 2, 3), QTime(23, 59, 59)}) {
        const QString written = dateToText(DateValue{QDate(), t});
        const std::optional<int> read = parseTimeOfDay(written.toLocal8Bit(), locale);
        QVERIFY2(read, qPrintable(written));
        const int expected = t.msecsSinceStartOfDay() / 1000;
        QCOMPARE(*read, seconds ? expected : expected - expected % 60);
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
    const auto dated = [](const char *date) {
        return LogFormat::line(
                   {LogFormat::textItem(QStringLiteral("Kolmira Science QEV Logging Program")),
                    QString::fromLatin1(date)})
            .toLocal8Bit();
    };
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
    // A date must be closed by its '#': anything else there is no date.
    QTest::newRow("run whose date lost its closing #")
        << header(d15) + row("10:00:00") + dated("#2026-12-16") + row("10:30:00")
        << QStringList{"2026-12-15T10:00:00", "2026-12-15T10:30:00"} << 2 << 1 << 1;
    QTest::newRow("run whose date ends in another character")
        << header(d15) + row("10:00:00") + dated("#2026-12-16 ") + row("10:30:00")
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

namespace {

// The zone the test runs in, the one before back when it ends.
struct ZoneForTest
{
    explicit ZoneForTest(const char *zone) : old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneForTest()
    {
        if (old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", old);
        tzset();
    }
    QByteArray old;
};

} // namespace

void TestLogParser::autumnChangeInFileOrder_data()
{
    // Moments in UTC, each row written at its local time in Berlin, where
    // 2027-10-31 03:00 summer time is 02:00 winter time again.
    QTest::addColumn<QList<QDateTime>>("moments");
    const auto every = [](const QDateTime &from, int seconds, int count) {
        QList<QDateTime> out;
        for (int i = 0; i < count; ++i)
            out << from.addSecs(qint64(i) * seconds);
        return out;
    };
    QTest::newRow("every 10 minutes across the change")
        << every(QDateTime(QDate(2027, 10, 30), QTime(23, 10), Qt::UTC), 600, 16);
    QTest::newRow("every second over the change")
        << every(QDateTime(QDate(2027, 10, 31), QTime(0, 59, 50), Qt::UTC), 1, 21);
    QTest::newRow("a run that starts in the hour written twice")
        << every(QDateTime(QDate(2027, 10, 31), QTime(0, 30), Qt::UTC), 300, 16);
    // Back by half an hour where the zone repeats nothing: the next day.
    QTest::newRow("back in the afternoon of the change")
        << QList<QDateTime>{QDateTime(QDate(2027, 10, 31), QTime(9, 30), Qt::UTC),
                            QDateTime(QDate(2027, 11, 1), QTime(9, 0), Qt::UTC)};
    // Past the repeated hour and back again: the next day, not the hour.
    QTest::newRow("back twice") << QList<QDateTime>{
        QDateTime(QDate(2027, 10, 31), QTime(0, 40), Qt::UTC),
        QDateTime(QDate(2027, 10, 31), QTime(1, 20), Qt::UTC),
        QDateTime(QDate(2027, 11, 1), QTime(1, 10), Qt::UTC)};
}

void TestLogParser::autumnChangeInFileOrder()
{
    QFETCH(QList<QDateTime>, moments);
    const ZoneForTest berlin("Europe/Berlin");
    QByteArray file = header(moments.first().toLocalTime().date());
    for (const QDateTime &m : moments)
        file += row(m.toLocalTime().time().toString(QStringLiteral("HH:mm:ss")));
    const Parsed p = parse(file);
    QCOMPARE(p.summary.rows, qint64(moments.size()));
    QList<QDateTime> read;
    for (std::size_t i = 0; i < p.columns->rowCount(); ++i)
        read << QDateTime::fromSecsSinceEpoch(qint64(p.columns->time(i)), Qt::UTC);
    QCOMPARE(read, moments);
}

// A value that was not fresh when its row was written is an empty item: the
// row is read, the value is a gap in its trace, the rest of the row stands.
void TestLogParser::emptyItemsAreGaps_data()
{
    QTest::addColumn<QByteArray>("items"); // after the time
    QTest::addColumn<QList<int>>("gaps");  // the log columns read as gaps

    QTest::newRow("one thermistor") << QByteArray(",20.5,18.5,2800,7.9,1000,8.7,\"0.14\"")
                                    << QList<int>{int(LogColumn::Therm1)};
    QTest::newRow("pH and its millivolts")
        << QByteArray("20.5,18.5,21.25,,,1000,8.7,\"0.14\"")
        << QList<int>{int(LogColumn::PhMillivolts), int(LogColumn::Ph)};
    QTest::newRow("the litres read-out") << QByteArray("20.5,18.5,21.25,2800,7.9,1000,8.7,\"\"")
                                         << QList<int>{int(LogColumn::Liters)};
    QTest::newRow("every item") << QByteArray(",,,,,,,\"\"") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
}

void TestLogParser::emptyItemsAreGaps()
{
    QFETCH(QByteArray, items);
    QFETCH(QList<int>, gaps);
    const QByteArray file = header(QDate(2026, 12, 15)) + row(QStringLiteral("10:00:00")) +
                            "\"10:00:01\"," + items + "\r\n" + row(QStringLiteral("10:00:02"));
    const Parsed p = parse(file);
    QCOMPARE(p.summary.rows, qint64(3));
    QCOMPARE(p.summary.damagedLines, qint64(0));
    for (std::size_t c = 0; c < LogColumnCount; ++c) {
        const float v = p.columns->value(static_cast<LogColumn>(c), 1);
        QVERIFY2(std::isnan(v) == gaps.contains(int(c)), qPrintable(QString::number(c)));
        QVERIFY(!std::isnan(p.columns->value(static_cast<LogColumn>(c), 2)));
    }
}

QTEST_GUILESS_MAIN(TestLogParser)
#include "tst_logparser.moc"
