// SPDX-License-Identifier: GPL-3.0-or-later
// The log file's bytes: items, header block, rows, and the file on disk.
#include "csvline.h"
#include "logging/logformat.h"
#include "logging/logwriter.h"
#include "measure/measurementrecord.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

Q_DECLARE_METATYPE(LogWriter::Mode)

class TestLogWriter : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void items_data();
    void items();
    void numbers_data();
    void numbers();
    void header_data();
    void header();
    void row_data();
    void row();
    void staleValuesAreEmptyItems();
    void quotedTextReadsBack();
    void appendOrOverwrite_data();
    void appendOrOverwrite();
    void openFailureGivesReason();
};

void TestLogWriter::items_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << LogFormat::textItem(QStringLiteral("Version: 1.1"))
                          << "\"Version: 1.1\"";
    QTest::newRow("empty text") << LogFormat::textItem(QString()) << "\"\"";
    QTest::newRow("text with quote")
        << LogFormat::textItem(QStringLiteral("12\" probe")) << "\"12\"\" probe\"";
    QTest::newRow("date") << LogFormat::dateItem(QDate(2003, 5, 14)) << "#2003-05-14#";
    QTest::newRow("no items") << LogFormat::line() << "\r\n";
    QTest::newRow("items") << LogFormat::line({"\"a\"", "1.5", "#2003-05-14#"})
                           << "\"a\",1.5,#2003-05-14#\r\n";
}

void TestLogWriter::items()
{
    QFETCH(QString, item);
    QFETCH(QString, expected);
    QCOMPARE(item, expected);
}

void TestLogWriter::numbers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    for (const QLocale &loc : {English, German}) {
        const QByteArray tag = loc.name().toLatin1() + ' ';
        QTest::newRow(tag + "zero") << loc << 0.0 << "0";
        QTest::newRow(tag + "negative zero") << loc << -0.0 << "0";
        QTest::newRow(tag + "half") << loc << 0.5 << "0.5";
        QTest::newRow(tag + "negative") << loc << -7.25 << "-7.25";
        QTest::newRow(tag + "small") << loc << 1e-5 << "1E-05";
        QTest::newRow(tag + "large") << loc << 123456789012345678.0 << "1.23456789012346E+17";
        QTest::newRow(tag + "offset") << loc << 2.5777 << "2.5777";
        QTest::newRow(tag + "no grouping") << loc << 1234567.5 << "1234567.5";
        QTest::newRow(tag + "15 digits") << loc << 0.1 + 0.2 << "0.3";
    }
}

void TestLogWriter::numbers()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    QCOMPARE(LogFormat::numberItem(value), expected);
}

void TestLogWriter::header_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray titles = "\"Time, Therm1, Therm2, Therm3, pH Millivolts, Calculated pH value, "
                              "Flow Frequency, Liters/min, Liters\"\r\n";
    QTest::newRow("English")
        << English
        << "\r\n\"Kolmira Science QEV Logging Program\",#2026-12-15#\r\n\"Version: 1.1\"\r\n\r\n"
           "\"Offset: 2.5777\"\r\n\"Slope: 4.5427\"\r\n\"Serial Number: SN-7\"\r\n"
           "\"Calibration Date: 3/4/2026\"\r\n\"Log File: /data/tank.log\"\r\n\r\n" +
               titles + "\r\n";
    QTest::newRow("German")
        << German
        << "\r\n\"Kolmira Science QEV Logging Program\",#2026-12-15#\r\n\"Version: 1.1\"\r\n\r\n"
           "\"Offset: 2,5777\"\r\n\"Slope: 4,5427\"\r\n\"Serial Number: SN-7\"\r\n"
           "\"Calibration Date: 04.03.2026\"\r\n\"Log File: /data/tank.log\"\r\n\r\n" +
               titles + "\r\n";
}

void TestLogWriter::header()
{
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, expected);
    QLocale::setDefault(locale);
    MeasurementRecord rec;
    rec.PhOffset = 2.5777;
    rec.PhSlope = 4.5427;
    rec.SerialNumber = QStringLiteral("SN-7");
    rec.CalDate = DateValue{QDate(2026, 3, 4), QTime()};
    const QString text =
        LogFormat::header(rec, QDate(2026, 12, 15), QStringLiteral("/data/tank.log"));
    QCOMPARE(text.toUtf8(), expected);
}

void TestLogWriter::row_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("liters");
    QTest::addColumn<QString>("expected");
    const QString numbers = QStringLiteral(",21.5,-0.25,1E-05,101.3,7.0123,1500.5,2.25,");
    QTest::newRow("English, flow on") << English << "12.34"
                                      << "\"2:05:09 PM\"" + numbers + "\"12.34\"\r\n";
    QTest::newRow("German, comma in the read-out") << German << "12,34"
                                                   << "\"14:05:09\"" + numbers + "\"12,34\"\r\n";
    QTest::newRow("before any flow reading") << German << "000"
                                             << "\"14:05:09\"" + numbers + "\"000\"\r\n";
    QTest::newRow("flow channel off") << German << ""
                                      << "\"14:05:09\"" + numbers + "\"\"\r\n";
}

void TestLogWriter::row()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, liters);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    MeasurementRecord rec;
    rec.Therm1 = 21.5;
    rec.Therm2 = -0.25;
    rec.Therm3 = 1e-5;
    rec.PhMillivolts = 101.3;
    rec.PhValue = 7.0123;
    rec.FlowHz = 1500.5;
    rec.LitersPerMin = 2.25;
    rec.TotalLiters = 99; // the read-out's text is logged, not this
    QCOMPARE(LogFormat::row(rec, QTime(14, 5, 9), liters), expected);
}

// A value the modules have not given lately leaves its item empty, the
// read-out's text an empty text; the fresh ones stand as ever.
void TestLogWriter::staleValuesAreEmptyItems()
{
    QLocale::setDefault(German);
    MeasurementRecord rec;
    rec.Therm1 = 21.5;
    rec.Therm2 = 18;
    rec.Therm3 = 19;
    rec.PhMillivolts = 101.3;
    rec.PhValue = 7.0123;
    rec.FlowHz = 1500.5;
    rec.LitersPerMin = 2.25;
    std::array<bool, LogColumnCount> fresh;
    fresh.fill(true);
    fresh[std::size_t(LogColumn::Therm2)] = false;
    fresh[std::size_t(LogColumn::Ph)] = false;
    QCOMPARE(LogFormat::row(rec, QTime(14, 5, 9), QStringLiteral("0.5"), fresh),
             QStringLiteral("\"14:05:09\",21.5,,19,101.3,,1500.5,2.25,\"0.5\"\r\n"));
    fresh.fill(false);
    QCOMPARE(LogFormat::row(rec, QTime(14, 5, 9), QStringLiteral("0.5"), fresh),
             QStringLiteral("\"14:05:09\",,,,,,,,\"\"\r\n"));
}

void TestLogWriter::quotedTextReadsBack()
{
    MeasurementRecord rec;
    rec.SerialNumber = QStringLiteral("A\"B, \"C\"");
    const QStringList headerLines =
        LogFormat::header(rec, QDate(2026, 1, 2), QStringLiteral("x.log"))
            .split(QStringLiteral("\r\n"));
    QCOMPARE(parseCsvLine(headerLines.at(6)), QStringList{"Serial Number: A\"B, \"C\""});

    QString row = LogFormat::row(rec, QTime(1, 2, 3), QStringLiteral("say \"hi\""));
    QVERIFY(row.endsWith(QStringLiteral("\r\n")));
    row.chop(2);
    const auto fields = parseCsvLine(row);
    QVERIFY(fields);
    QCOMPARE(fields->size(), 9);
    QCOMPARE(fields->last(), QStringLiteral("say \"hi\""));
}

void TestLogWriter::appendOrOverwrite_data()
{
    QTest::addColumn<LogWriter::Mode>("mode");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("append") << LogWriter::Mode::Append << QByteArray("old row\r\n");
    QTest::newRow("overwrite") << LogWriter::Mode::Overwrite << QByteArray();
}

void TestLogWriter::appendOrOverwrite()
{
    QFETCH(LogWriter::Mode, mode);
    QFETCH(QByteArray, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.log"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old row\r\n");
    }
    const QString header = LogFormat::header(MeasurementRecord{}, QDate(2026, 1, 2), path);
    LogWriter w;
    QString reason;
    QVERIFY(w.open(path, mode, &reason));
    QVERIFY(w.write(header, &reason));
    QVERIFY(w.write(QStringLiteral("\u00b5\r\n"), &reason));
    // On the disk before the file is closed; the new header begins with an
    // empty line after whatever was kept.
    QCOMPARE(readAll(path), kept + "\r\n" +
                                QStringEncoder(QStringConverter::System)
                                    .encode(header.mid(2) + QStringLiteral("\u00b5\r\n")));
}

void TestLogWriter::openFailureGivesReason()
{
    QTemporaryDir dir;
    LogWriter w;
    QString reason;
    QVERIFY(
        !w.open(dir.filePath(QStringLiteral("missing/x.log")), LogWriter::Mode::Append, &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!w.isOpen());
}

QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
