// SPDX-License-Identifier: GPL-3.0-or-later
// The README's recipe for opening a log in a spreadsheet, checked with the
// spreadsheet itself: logs written in three locales are imported by
// LibreOffice with exactly the settings the README gives (comma separator,
// English (USA) numbers, special numbers detected so the time column is
// read as times, the last column as text), and every cell comes out as the
// value the program logged.
#include "logging/logformat.h"
#include "measure/measurementrecord.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// As the README puts it for LibreOffice: separator 44 (comma), text
// delimiter 34 ("), character set 76 (UTF-8, the system's 8-bit encoding
// here), from line 1, column 1 Standard (a time of day) and column 9 Text,
// language 1033 (English (USA)), quoted fields not forced to text, special
// numbers detected.
const QString ImportOptions =
    QStringLiteral("Text - txt - csv (StarCalc):44,34,76,1,1/1/9/2,1033,false,true");

struct Cell
{
    QString type; // office:value-type: float, time, string, ...
    QString value;
    QString text;
};
using Row = QList<Cell>;

// The sheet's rows from a flat OpenDocument file, repeated cells spelt out.
QList<Row> sheetRows(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Row> rows;
    QXmlStreamReader xml(&file);
    Cell *open = nullptr;
    bool inParagraph = false; // the cell's text, not the file's indentation
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("table-row")) {
            rows.append(Row());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("table-cell")) {
            const auto a = xml.attributes();
            Cell cell{a.value(QLatin1String("office:value-type")).toString(),
                      a.hasAttribute(QLatin1String("office:time-value"))
                          ? a.value(QLatin1String("office:time-value")).toString()
                          : a.value(QLatin1String("office:value")).toString(),
                      QString()};
            const int repeat =
                std::max(1, a.value(QLatin1String("table:number-columns-repeated")).toInt());
            for (int i = 0; i < repeat; ++i)
                rows.last().append(cell);
            open = &rows.last().last();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("p")) {
            inParagraph = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("p")) {
            inParagraph = false;
        } else if (xml.isCharacters() && open && inParagraph) {
            open->text += xml.text();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("table-cell")) {
            open = nullptr;
        }
    }
    return rows;
}

struct Sample
{
    const char *locale;
    QTime time;
    MeasurementRecord record;
    QString litersText; // the read-out as the operator's locale shows it
};

QList<Sample> samples()
{
    MeasurementRecord r;
    r.Therm1 = 18.25;
    r.Therm2 = -2.5;
    r.Therm3 = 0.000015; // written in exponent form
    r.PhMillivolts = 2800;
    r.PhValue = 7.9029;
    r.FlowHz = 1000;
    r.LitersPerMin = 8.7;
    return {
        {"de_DE", QTime(14, 3, 7), r, QStringLiteral("1.234,56")},
        {"en_US", QTime(14, 3, 7), r, QStringLiteral("1,234.56")},
        {"sv_SE", QTime(9, 0, 59), r, QStringLiteral("1\u00a0234,56")},
    };
}

// A row written while thermistor 2, the pH and the litres read-out were
// stale: their items are empty, and nothing after them moves.
std::array<bool, LogColumnCount> staleRowFresh()
{
    std::array<bool, LogColumnCount> fresh;
    fresh.fill(true);
    fresh[std::size_t(LogColumn::Therm2)] = false;
    fresh[std::size_t(LogColumn::Ph)] = false;
    fresh[std::size_t(LogColumn::Liters)] = false;
    return fresh;
}

} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void importsAsLogged_data();
    void importsAsLogged();

private:
    QTemporaryDir m_dir;
};

void TestSpreadsheet::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QStringList logs;
    for (const Sample &s : samples()) {
        QLocale::setDefault(QLocale(QLatin1String(s.locale)));
        // Two header blocks, as a file appended to on another day holds.
        const QString text =
            LogFormat::header(s.record, QDate(2026, 12, 15), QStringLiteral("a.log")) +
            LogFormat::row(s.record, s.time, s.litersText) +
            LogFormat::header(s.record, QDate(2026, 12, 16), QStringLiteral("a.log")) +
            LogFormat::row(s.record, s.time, s.litersText) +
            LogFormat::row(s.record, s.time, s.litersText, staleRowFresh());
        const QString path = m_dir.filePath(QLatin1String(s.locale) + QStringLiteral(".log"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QStringEncoder system(QStringConverter::System);
        file.write(system.encode(text));
        logs << path;
    }
    QLocale::setDefault(QLocale::c());

    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::ForwardedChannels);
    soffice.start(QStringLiteral(SOFFICE_PATH),
                  QStringList{QStringLiteral("-env:UserInstallation=file://") +
                                  m_dir.filePath(QStringLiteral("profile")),
                              QStringLiteral("--headless"),
                              QStringLiteral("--infilter=") + ImportOptions,
                              QStringLiteral("--convert-to"), QStringLiteral("fods"),
                              QStringLiteral("--outdir"), m_dir.path()} +
                      logs);
    QVERIFY(soffice.waitForFinished(240000));
    QCOMPARE(soffice.exitCode(), 0);
}

void TestSpreadsheet::importsAsLogged_data()
{
    QTest::addColumn<int>("index");
    int i = 0;
    for (const Sample &s : samples())
        QTest::newRow(s.locale) << i++;
}

void TestSpreadsheet::importsAsLogged()
{
    QFETCH(int, index);
    const Sample s = samples().at(index);
    const QList<Row> rows =
        sheetRows(m_dir.filePath(QLatin1String(s.locale) + QStringLiteral(".fods")));
    QList<Row> data;
    for (const Row &row : rows) {
        if (row.value(0).type == QLatin1String("time")) // header lines begin with a text
            data << row;
    }
    // A row after each header block and the stale row, nothing else.
    QCOMPARE(data.size(), 3);
    const Row stale = data.takeLast();
    const std::array<bool, LogColumnCount> fresh = staleRowFresh();
    const double values[] = {s.record.Therm1,       s.record.Therm2,  s.record.Therm3,
                             s.record.PhMillivolts, s.record.PhValue, s.record.FlowHz,
                             s.record.LitersPerMin};
    for (int c = 0; c < 7; ++c) {
        if (fresh[std::size_t(c)]) {
            QCOMPARE(stale.value(c + 1).type, QStringLiteral("float"));
            QCOMPARE(stale.value(c + 1).value.toDouble(), values[c]);
        } else {
            QVERIFY2(stale.value(c + 1).type.isEmpty(), qPrintable(QString::number(c)));
        }
    }
    QVERIFY(stale.value(8).text.isEmpty());
    for (const Row &row : data) {
        QCOMPARE(row.at(0).type, QStringLiteral("time"));
        QCOMPARE(row.at(0).value, s.time.toString(QStringLiteral("'PT'HH'H'mm'M'ss'S'")));
        const double numbers[] = {s.record.Therm1,       s.record.Therm2,  s.record.Therm3,
                                  s.record.PhMillivolts, s.record.PhValue, s.record.FlowHz,
                                  s.record.LitersPerMin};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(row.at(c + 1).type, QStringLiteral("float"));
            QCOMPARE(row.at(c + 1).value.toDouble(), numbers[c]);
        }
        QCOMPARE(row.at(8).type, QStringLiteral("string"));
        QCOMPARE(row.at(8).text, s.litersText);
    }
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
