// SPDX-License-Identifier: GPL-3.0-or-later
// Rounding and the text forms, in a decimal-point and a decimal-comma locale.
#include "measure/decimalround.h"
#include "measure/textforms.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(std::optional<double>)

class TestTextForms : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void roundDecimal_data();
    void roundDecimal();
    void numberToText_data();
    void numberToText();
    void textToNumber_data();
    void textToNumber();
    void everyLocaleReadsItsOwnNumbers_data();
    void everyLocaleReadsItsOwnNumbers();
    void moduleValue_data();
    void moduleValue();
    void dateToText_data();
    void dateToText();
    void noZoneInAnyLocale_data();
    void noZoneInAnyLocale();
    void textToDate_data();
    void textToDate();
    void dateRoundTrip_data();
    void dateRoundTrip();
};

void TestTextForms::roundDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("exact half goes to even, down") << 0.125 << 2 << 0.12;
    QTest::newRow("exact half goes to even, up") << 0.375 << 2 << 0.38;
    QTest::newRow("2.675 is stored below the half") << 2.675 << 2 << 2.67;
    QTest::newRow("1.005 is stored below the half") << 1.005 << 2 << 1.0;
    QTest::newRow("2.5 to whole") << 2.5 << 0 << 2.0;
    QTest::newRow("3.5 to whole") << 3.5 << 0 << 4.0;
    QTest::newRow("negative half") << -0.125 << 2 << -0.12;
    QTest::newRow("four places") << 7.82715 << 4 << 7.8271; // stored below the half
    QTest::newRow("already short") << 8.7 << 2 << 8.7;
    QTest::newRow("tiny negative is zero") << -0.001 << 2 << 0.0;
}

void TestTextForms::roundDecimal()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    const double r = ::roundDecimal(value, decimals);
    QVERIFY2(r == expected, qPrintable(QString::number(r, 'g', 17)));
    QVERIFY(!std::signbit(r) || r != 0);
}

void TestTextForms::numberToText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    for (const QString &loc : {QStringLiteral("en_US"), QStringLiteral("de_DE")}) {
        const bool comma = loc == QStringLiteral("de_DE");
        const auto d = [comma](QString s) { return comma ? s.replace(u'.', u',') : s; };
        const QByteArray tag = loc.toLatin1() + " ";
        QTest::newRow(tag + "fraction") << loc << 8.7 << d("8.7");
        QTest::newRow(tag + "whole") << loc << 7.0 << "7";
        QTest::newRow(tag + "no grouping") << loc << 1234567.5 << d("1234567.5");
        QTest::newRow(tag + "negative") << loc << -7.25 << d("-7.25");
        QTest::newRow(tag + "zero") << loc << 0.0 << "0";
        QTest::newRow(tag + "negative zero") << loc << -0.0 << "0";
        QTest::newRow(tag + "15 digits") << loc << 0.1 + 0.2 << d("0.3");
        QTest::newRow(tag + "rounded at 15th") << loc << 2.0 / 3.0 << d("0.666666666666667");
        QTest::newRow(tag + "small in full") << loc << 0.0001 << d("0.0001");
        QTest::newRow(tag + "smaller in exponent") << loc << 0.00001 << "1E-05";
        QTest::newRow(tag + "large in full") << loc << 999999999999999.0 << "999999999999999";
        QTest::newRow(tag + "larger in exponent") << loc << 1e15 << "1E+15";
    }
}

void TestTextForms::numberToText()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(::numberToText(value), text);
}

void TestTextForms::textToNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("number");
    const std::optional<double> none;
    QTest::newRow("point") << "en_US"
                           << "2.5777" << std::optional<double>(2.5777);
    QTest::newRow("blanks") << "en_US"
                            << " 14.000 " << std::optional<double>(14);
    QTest::newRow("negative") << "en_US"
                              << "-273.15" << std::optional<double>(-273.15);
    QTest::newRow("not a number") << "en_US"
                                  << "abc" << none;
    QTest::newRow("empty") << "en_US"
                           << "" << none;
    QTest::newRow("grouping refused") << "en_US"
                                      << "1,000" << none;
    QTest::newRow("comma") << "de_DE"
                           << "2,5777" << std::optional<double>(2.5777);
    QTest::newRow("point refused in comma locale") << "de_DE"
                                                   << "2.5777" << none;
}

void TestTextForms::textToNumber()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, number);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(::textToNumber(text), number);
}

void TestTextForms::everyLocaleReadsItsOwnNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("negative fraction") << -7.25;
    QTest::newRow("offset") << 2.5777;
    QTest::newRow("slope") << 4.5427;
    QTest::newRow("absolute zero") << -273.15;
    QTest::newRow("whole") << 90000.0;
    QTest::newRow("large, no grouping") << 1234567.5;
    QTest::newRow("fifteen digits") << 0.666666666666667;
    QTest::newRow("small exponent") << 0.00001;
    QTest::newRow("negative small exponent") << -2.5e-7;
    QTest::newRow("large exponent") << 1e15;
    QTest::newRow("negative large exponent") << -3.25e200;
    QTest::newRow("zero") << 0.0;
}

// Whatever the operator's locale, a number written for a read-out or a stored
// setting reads back as the same number, in ASCII digits with only the
// locale's decimal separator.
void TestTextForms::everyLocaleReadsItsOwnNumbers()
{
    QFETCH(double, value);
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(locales.size() > 100);
    QStringList wrong;
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        const QString text = ::numberToText(value);
        QString rest = text;
        rest.remove(locale.decimalPoint());
        static const QRegularExpression plain(QStringLiteral("^[0-9+\\-E]*$"));
        QString fixed = ::numberToFixedText(value, 4);
        fixed.remove(locale.decimalPoint());
        const std::optional<double> back = ::textToNumber(text);
        if (!plain.match(rest).hasMatch() || !plain.match(fixed).hasMatch() || back != value ||
            ::numberToText(value, locale) != text)
            wrong << locale.name() + u'=' + text;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u' ')));
}

void TestTextForms::moduleValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<std::optional<double>>("number");
    const std::optional<double> none;
    QTest::newRow("padded") << "00072.10" << std::optional<double>(72.1);
    QTest::newRow("sign") << "-0072.10" << std::optional<double>(-72.1);
    QTest::newRow("plus") << "+1000" << std::optional<double>(1000);
    QTest::newRow("no digits after point") << "0001000." << std::optional<double>(1000);
    QTest::newRow("point first") << ".5" << std::optional<double>(0.5);
    QTest::newRow("blanks") << "  12.5  " << std::optional<double>(12.5);
    QTest::newRow("letters") << "00A7x.1Z" << none;
    QTest::newRow("comma") << "0072,10" << none;
    QTest::newRow("two points") << "1.2.3" << none;
    QTest::newRow("exponent") << "1e5" << none;
    QTest::newRow("sign alone") << "+" << none;
    QTest::newRow("point alone") << "." << none;
    QTest::newRow("inner blank") << "12 5" << none;
}

void TestTextForms::moduleValue()
{
    QFETCH(QString, field);
    QFETCH(std::optional<double>, number);
    // Module fields never follow the operator's locale.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QCOMPARE(moduleValueToNumber(field), number);
}

void TestTextForms::dateToText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("us date") << "en_US" << QDate(2003, 5, 14) << QTime() << "5/14/2003";
    QTest::newRow("us date and time")
        << "en_US" << QDate(2003, 5, 14) << QTime(13, 5, 9) << "5/14/2003 1:05:09 PM";
    QTest::newRow("us no date") << "en_US" << QDate() << QTime(13, 5, 9) << "1:05:09 PM";
    QTest::newRow("us zero") << "en_US" << QDate() << QTime() << "12:00:00 AM";
    QTest::newRow("german date") << "de_DE" << QDate(2003, 5, 14) << QTime() << "14.05.2003";
    QTest::newRow("german date and time")
        << "de_DE" << QDate(2003, 5, 14) << QTime(13, 5, 9) << "14.05.2003 13:05:09";
    QTest::newRow("german zero") << "de_DE" << QDate() << QTime() << "00:00:00";
}

void TestTextForms::dateToText()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(::dateToText(DateValue{date, time}), text);
}

void TestTextForms::noZoneInAnyLocale_data()
{
    QTest::addColumn<QDate>("date");
    QTest::newRow("time alone") << QDate();
    QTest::newRow("date and time") << QDate(2003, 5, 14);
}

// The long time form of every locale loses its zone field whole: some put it
// in brackets ("H:mm:ss (t)", "h:mm:ss [t]") or after a comma.
void TestTextForms::noZoneInAnyLocale()
{
    QFETCH(QDate, date);
    const QTime time(13, 5, 9);
    const QStringList zones{QDateTime::currentDateTime().timeZoneAbbreviation(),
                            QDateTime(QDate(2003, 5, 14), time).timeZoneAbbreviation(),
                            QDateTime(QDate(2003, 12, 14), time).timeZoneAbbreviation()};
    static const QRegularExpression leftOver(
        QStringLiteral("[()\\[\\]\\x{FF08}\\x{FF09}]|\\s\\s|^\\s|[\\s,]$"));
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(locales.size() > 100);
    QStringList wrong;
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        const QString text = ::dateToText(DateValue{date, time});
        const bool zoneShown = std::any_of(zones.begin(), zones.end(), [&](const QString &z) {
            return !z.isEmpty() && text.contains(z);
        });
        if (zoneShown || leftOver.match(text).hasMatch())
            wrong << locale.name() + QStringLiteral("=\"") + text + u'"';
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u' ')));
}

void TestTextForms::textToDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("01/01/01 is 2001") << "en_US"
                                      << "01/01/01" << QDate(2001, 1, 1);
    QTest::newRow("29 is 2029") << "en_US"
                                << "12/31/29" << QDate(2029, 12, 31);
    QTest::newRow("30 is 1930") << "en_US"
                                << "1/1/30" << QDate(1930, 1, 1);
    QTest::newRow("99 is 1999") << "en_US"
                                << "7/4/99" << QDate(1999, 7, 4);
    QTest::newRow("four digits") << "en_US"
                                 << "5/14/2003" << QDate(2003, 5, 14);
    QTest::newRow("four digit early year") << "en_US"
                                           << "5/14/1925" << QDate(1925, 5, 14);
    QTest::newRow("german two digits") << "de_DE"
                                       << "01.02.03" << QDate(2003, 2, 1);
    QTest::newRow("german four digits") << "de_DE"
                                        << "14.05.2003" << QDate(2003, 5, 14);
    QTest::newRow("not a date") << "en_US"
                                << "yesterday" << QDate();
    QTest::newRow("month 13") << "en_US"
                              << "13/01/01" << QDate();
    QTest::newRow("other locale's order") << "de_DE"
                                          << "5/14/2003" << QDate();
}

void TestTextForms::textToDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QLocale::setDefault(QLocale(locale));
    const std::optional<DateValue> parsed = ::textToDate(text);
    QCOMPARE(parsed.has_value(), date.isValid());
    if (parsed)
        QCOMPARE(parsed->date, date);
}

void TestTextForms::dateRoundTrip_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    for (const char *loc : {"en_US", "de_DE", "en_GB", "fr_FR"}) {
        QTest::newRow(loc) << QString::fromLatin1(loc) << QDate(1925, 12, 3) << QTime();
        QTest::newRow(QByteArray(loc) + " with time")
            << QString::fromLatin1(loc) << QDate(2026, 12, 15) << QTime(8, 30, 15);
    }
}

void TestTextForms::dateRoundTrip()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QLocale::setDefault(QLocale(locale));
    const DateValue value{date, time};
    const std::optional<DateValue> back = ::textToDate(::dateToText(value));
    QVERIFY2(back.has_value(), qPrintable(::dateToText(value)));
    QCOMPARE(back->date, value.date);
    QVERIFY(*back == value);
}

QTEST_GUILESS_MAIN(TestTextForms)
#include "tst_textforms.moc"
