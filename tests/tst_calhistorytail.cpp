// SPDX-License-Identifier: GPL-3.0-or-later
// A new run appends to a calibration history whose end it reads from the
// file's last lines: also where the last record is longer than the part of
// the file read for it (a note of many pages), the record appended chains to
// the record before it and the chain stays intact.
#include "calibration/calibrationhistory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

CalibrationRecord record(int n, qsizetype noteLength = 0)
{
    CalibrationRecord r;
    r.time = QDateTime(QDate(2027, 2, 1 + n), QTime(8, 15), Qt::UTC);
    r.station = QStringLiteral("tank2");
    r.user = QStringLiteral("op%1").arg(n);
    r.electrode = QStringLiteral("SN-3");
    r.oldOffset = 2.5777;
    r.oldSlope = 4.5427;
    r.newOffset = 2.6 + n / 1000.0;
    r.newSlope = 4.4;
    r.calDate = QStringLiteral("2027-02-%1").arg(1 + n, 2, 10, QChar(u'0'));
    r.note = QString(noteLength, u'n');
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestCalHistoryTail : public QObject
{
    Q_OBJECT
private slots:
    void newRunChainsOnAfterALongRecord_data();
    void newRunChainsOnAfterALongRecord();
};

void TestCalHistoryTail::newRunChainsOnAfterALongRecord_data()
{
    QTest::addColumn<QList<int>>("notes"); // each record's note length, in file order
    QTest::addColumn<int>("torn");         // bytes cut off the end, as by a kill
    QTest::addColumn<int>("chained");      // the records the new one follows

    QTest::newRow("a long record alone") << QList<int>{70000} << 0 << 1;
    QTest::newRow("a long record after short ones") << QList<int>{0, 12, 0, 70000} << 0 << 4;
    QTest::newRow("two long records") << QList<int>{70000, 70000} << 0 << 2;
    QTest::newRow("a long record before a short one") << QList<int>{0, 70000, 0} << 0 << 3;
    // Killed while it wrote the long record: the record is not saved.
    QTest::newRow("a long record torn") << QList<int>{0, 0, 70000} << 100 << 2;
}

void TestCalHistoryTail::newRunChainsOnAfterALongRecord()
{
    QFETCH(QList<int>, notes);
    QFETCH(int, torn);
    QFETCH(int, chained);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.jsonl"));
    QList<QByteArray> hashes;
    {
        CalibrationHistory first(file);
        for (qsizetype i = 0; i < notes.size(); ++i) {
            CalibrationRecord r = record(int(i), notes[i]);
            QCOMPARE(first.append(r), std::nullopt);
            hashes.append(r.hash);
        }
    }
    if (torn > 0) {
        const QByteArray bytes = readAll(file);
        QVERIFY(writeFile(file, bytes.left(bytes.size() - torn)));
    }

    // A new run knows nothing of the file but what it holds.
    CalibrationHistory history(file);
    CalibrationRecord next = record(20);
    QCOMPARE(history.append(next), std::nullopt);
    QCOMPARE(next.previousHash, hashes.at(chained - 1));
    const ChainCheck check = history.verify();
    QVERIFY2(check.state == ChainCheck::State::Intact, qPrintable(check.reason));
    QCOMPARE(check.records, chained + 1);
    QCOMPARE(check.lastHash, next.hash);
    const CalibrationHistory::Contents contents = history.load();
    QCOMPARE(contents.records.size(), chained + 1);
    QCOMPARE(contents.records.constLast().user, QStringLiteral("op20"));
    QCOMPARE(contents.records.at(chained - 1).note.size(), qsizetype(notes.at(chained - 1)));
}

QTEST_GUILESS_MAIN(TestCalHistoryTail)
#include "tst_calhistorytail.moc"
