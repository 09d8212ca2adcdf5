// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm journal reader takes a line only in the form the journal writes
// it: a number is written bare, with a period, so a line whose number items
// are in any other form (quoted, a decimal comma, not finite) is a damaged
// line, skipped and counted, and the rows around it are read.
#include "alarms/alarmjournal.h"
#include "alarms/alarmjournalreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

AlarmTransition raised(int second)
{
    AlarmTransition t;
    t.at = QDateTime(QDate(2027, 1, 12), QTime(6, 0, second), Qt::UTC);
    t.tag = QStringLiteral("ph_h");
    t.event = AlarmEvent::Raised;
    t.from = AlarmState::Normal;
    t.to = AlarmState::ActiveUnacknowledged;
    t.value = 9.125;
    t.limit = 9;
    t.priority = AlarmPriority::High;
    return t;
}

} // namespace

class TestJournalRows : public QObject
{
    Q_OBJECT
private slots:
    void numbersOnlyAsWritten_data();
    void numbersOnlyAsWritten();
};

void TestJournalRows::numbersOnlyAsWritten_data()
{
    // The value and limit items of the middle row, as the line holds them.
    QTest::addColumn<QByteArray>("numbers");
    QTest::addColumn<bool>("damaged");

    QTest::newRow("as written") << QByteArray("9.125,9") << false;
    QTest::newRow("no value") << QByteArray(",9") << false;
    QTest::newRow("a quoted value") << QByteArray("\"9.125\",9") << true;
    QTest::newRow("a quoted limit") << QByteArray("9.125,\"9\"") << true;
    QTest::newRow("a decimal comma") << QByteArray("\"9,125\",9") << true;
    QTest::newRow("not a number") << QByteArray("nan,9") << true;
    QTest::newRow("infinite") << QByteArray("9.125,inf") << true;
}

void TestJournalRows::numbersOnlyAsWritten()
{
    QFETCH(QByteArray, numbers);
    QFETCH(bool, damaged);

    const QByteArray middle = AlarmJournal::row(raised(1));
    QVERIFY(middle.contains(",9.125,9,"));
    QByteArray edited = middle;
    edited.replace(",9.125,9,", ',' + numbers + ',');
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("2027-01.csv"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(AlarmJournal::header() + AlarmJournal::row(raised(0)) + edited +
                        AlarmJournal::row(raised(2))) > 0);
    }

    const AlarmJournalContents read = readAlarmJournals({file});
    QCOMPARE(read.failures, QStringList());
    QCOMPARE(read.damagedLines, damaged ? 1 : 0);
    QCOMPARE(read.rows, damaged ? 2 : 3);
    QCOMPARE(read.transitions.size(), damaged ? 2 : 3);
    QCOMPARE(read.transitions.constFirst().at, raised(0).at);
    QCOMPARE(read.transitions.constLast().at, raised(2).at);
    if (!damaged) {
        const AlarmTransition &t = read.transitions.at(1);
        QCOMPARE(t.value.has_value(), numbers.startsWith("9.125"));
        QCOMPARE(t.limit, std::optional<double>(9));
    }
}

QTEST_GUILESS_MAIN(TestJournalRows)
#include "tst_journalrows.moc"
