// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm journal: its rows and files as a reader finds them, a disk that
// refuses rows, and a writer killed without warning.
#include "alarms/alarmjournal.h"
#include "csvline.h"
#include "fakeclock.h"
#include "testlocale.h"
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cerrno>

namespace {

// Writes alarm transitions through AlarmJournal into temporary folders and reads the CSV files
// back, as bytes or through parsedRows(), which gives no rows at all if a single line is torn. The
// simple tests compare rows, file names and notes with tables. The harder ones make writing fail,
// by a replaced write function, a tiny full disk or a killed child process, and then append once
// more to see that the file still holds whole rows in order. Rows are told apart by their tag or
// note.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A transition with fixed contents; the tests vary its time and tag. 9.125 has an exact binary
// form, so its text in the row is exact too.
AlarmTransition raised(const QDateTime &at, const QString &tag = QStringLiteral("ph_hh"))
{
    AlarmTransition t;
    t.at = at;
    t.tag = tag;
    t.event = AlarmEvent::Raised;
    t.from = AlarmState::Normal;
    t.to = AlarmState::ActiveUnacknowledged;
    t.value = 9.125;
    t.limit = 9;
    t.priority = AlarmPriority::High;
    return t;
}

// Twelve columns, the number parsedRows() insists on. The tests index them from 0: the tag is 1
// and the note is 9.
const QByteArray Header = "\"time\",\"tag\",\"event\",\"from\",\"to\",\"value\",\"limit\","
                          "\"priority\",\"who\",\"note\",\"old\",\"new\"\r\n";

// Every line of a journal file, parsed; fails the test on a line that is
// not whole.
QList<QStringList> parsedRows(const QString &path)
{
    // An unreadable file gives a text that does not start with the header, so it ends up here as
    // well. Callers see an empty list for any fault, and for a file with a header alone, so they
    // must check the number of rows.
    const QByteArray bytes = readAll(path);
    if (!bytes.startsWith(Header)) {
        qWarning("no header: %s", bytes.left(80).constData());
        return {};
    }
    QList<QStringList> rows;
    // Splitting at each line feed works because the journal turns a line end inside a note into a
    // space. A quoted line feed would be cut in two here and rejected.
    const QList<QByteArray> lines = bytes.mid(Header.size()).split('\n');
    // The last piece is left out: after a complete final row it is empty, which is checked below
    // the loop.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r'))
            return {};
        line.chop(1);
        const auto fields = parseCsvLine(QString::fromUtf8(line));
        if (!fields || fields->size() != 12)
            return {};
        rows << *fields;
    }
    if (!lines.last().isEmpty())
        return {}; // a row without its line end
    return rows;
}

} // namespace

class TestAlarmJournal : public QObject
{
    Q_OBJECT
private slots:
    // German writes a decimal comma. If the journal followed the locale, the unquoted 9.125 would
    // become 9,125 and be read as two fields.
    void initTestCase() { useLocale(QLocale(QLocale::German, QLocale::Germany)); }
    void rowAsAReaderFindsIt_data();
    void rowAsAReaderFindsIt();
    void aFileAMonthByUtc_data();
    void aFileAMonthByUtc();
    void refusedRowsKeptInOrderAndToldOnce();
    void clockStepIsNotedOnTheNextRow_data();
    void clockStepIsNotedOnTheNextRow();
    void fullDiskIsAFailureNotAHalfRow();
    void killedWriterLeavesWholeRows();
};

void TestAlarmJournal::rowAsAReaderFindsIt_data()
{
    QTest::addColumn<AlarmTransition>("transition");
    QTest::addColumn<QByteArray>("row");

    // 60 ms must come out as .060, padded to three digits.
    QTest::newRow("raised") << raised(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5, 60), Qt::UTC))
                            << QByteArray("\"2027-01-02T03:04:05.060Z\",\"ph_hh\",\"raised\","
                                          "\"normal\",\"active unacknowledged\",9.125,9,"
                                          "\"high\",\"\",\"\",\"\",\"\"\r\n");
    AlarmTransition shelf;
    // 04:30 at an offset of 3600 s is 03:30 UTC, the time the row must carry.
    shelf.at = QDateTime(QDate(2027, 1, 2), QTime(4, 30), QTimeZone(3600));
    shelf.tag = QStringLiteral("therm1_h");
    shelf.event = AlarmEvent::Shelved;
    shelf.from = AlarmState::ActiveAcknowledged;
    shelf.to = AlarmState::Shelved;
    // No value is set, so its field stays empty between two commas and is not written as 0.
    shelf.limit = 80.5;
    shelf.priority = AlarmPriority::Low;
    shelf.who = QStringLiteral("j\u00f6rg");
    // The quotes must be doubled and the line end become a space, so that the row stays on one
    // line.
    shelf.note = QStringLiteral("probe \"B\" out,\nback at 6");
    QTest::newRow("shelved, local time, a note with quotes and a line end")
        << shelf
        << QByteArray("\"2027-01-02T03:30:00.000Z\",\"therm1_h\",\"shelved\","
                      "\"active acknowledged\",\"shelved\",,80.5,\"low\",\"j\xc3\xb6rg\","
                      "\"probe \"\"B\"\" out, back at 6\",\"\",\"\"\r\n");
    // States and priority are left at their defaults, which the row shows as normal, normal and
    // medium.
    AlarmTransition change;
    change.at = QDateTime(QDate(2027, 1, 2), QTime(5, 0), Qt::UTC);
    change.tag = QStringLiteral("flow_lpm_l");
    change.event = AlarmEvent::DefinitionChanged;
    change.limit = 0.5;
    change.who = QStringLiteral("op");
    change.oldDefinition = QStringLiteral("limit=0.25");
    change.newDefinition = QStringLiteral("limit=0.5");
    QTest::newRow("definition changed")
        << change
        << QByteArray("\"2027-01-02T05:00:00.000Z\",\"flow_lpm_l\",\"definition changed\","
                      "\"normal\",\"normal\",,0.5,\"medium\",\"op\",\"\",\"limit=0.25\","
                      "\"limit=0.5\"\r\n");
}

void TestAlarmJournal::rowAsAReaderFindsIt()
{
    QFETCH(AlarmTransition, transition);
    QFETCH(QByteArray, row);
    QTemporaryDir dir;
    // Neither qev nor alarms exists yet, so the journal has to create the whole path itself.
    const QString folder = dir.filePath(QStringLiteral("qev/alarms"));
    AlarmJournal journal(folder);
    QVERIFY(journal.append(transition));
    QVERIFY(journal.append(transition));
    // A header once, then each row as written, whatever the locale.
    QCOMPARE(readAll(folder + QStringLiteral("/2027-01.csv")), Header + row + row);
}

void TestAlarmJournal::aFileAMonthByUtc_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<QStringList>("files");
    // One millisecond apart, yet in two files.
    QTest::newRow("across the month's end")
        << QDateTime(QDate(2027, 1, 31), QTime(23, 59, 59, 999), Qt::UTC)
        << QDateTime(QDate(2027, 2, 1), QTime(0, 0), Qt::UTC)
        << QStringList{"2027-01.csv", "2027-02.csv"};
    // 00:30 on 1 February at UTC+1 is 23:30 on 31 January in UTC, so both rows belong in the
    // January file.
    QTest::newRow("local February, UTC January")
        << QDateTime(QDate(2027, 1, 31), QTime(22, 0), Qt::UTC)
        << QDateTime(QDate(2027, 2, 1), QTime(0, 30), QTimeZone(3600))
        << QStringList{"2027-01.csv"};
    QTest::newRow("across the year's end") << QDateTime(QDate(2026, 12, 31), QTime(23, 0), Qt::UTC)
                                           << QDateTime(QDate(2027, 1, 1), QTime(1, 0), Qt::UTC)
                                           << QStringList{"2026-12.csv", "2027-01.csv"};
}

void TestAlarmJournal::aFileAMonthByUtc()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    AlarmJournal journal(dir.path());
    QVERIFY(journal.append(raised(first, QStringLiteral("a"))));
    QVERIFY(journal.append(raised(second, QStringLiteral("b"))));
    // The full listing is compared, so a stray file fails too. Names of the form year-month sort
    // by time, which lets the tags be collected in order below.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
    QStringList tags;
    for (const QString &f : files) {
        const QList<QStringList> rows = parsedRows(dir.filePath(f));
        QVERIFY(!rows.isEmpty());
        for (const QStringList &r : rows)
            tags << r[1];
    }
    QCOMPARE(tags, (QStringList{"a", "b"}));
}

void TestAlarmJournal::clockStepIsNotedOnTheNextRow_data()
{
    QTest::addColumn<qint64>("passMs"); // time that passes between two transitions
    QTest::addColumn<qint64>("stepMs"); // and the wall clock set by this much
    QTest::addColumn<QString>("note");  // the given note of the second transition
    QTest::addColumn<QString>("row");   // the note its row carries

    // -3,600,000 ms is noted as -3600 s; the sign tells which way the clock went.
    QTest::newRow("set back an hour") << qint64(1000) << qint64(-3'600'000) << QString()
                                      << QStringLiteral("clock stepped -3600 s");
    // The step comes first and the transition's own note follows after a semicolon, so neither is
    // lost.
    QTest::newRow("a day forward, a note of its own")
        << qint64(60'000) << qint64(86'400'000) << QStringLiteral("shelved for 10 min")
        << QStringLiteral("clock stepped +86400 s; shelved for 10 min");
    // A step of 2 s is too small to be noted.
    QTest::newRow("a time server's nudge")
        << qint64(1000) << qint64(-2'000) << QString() << QString();
    // As long as the step above, but here the time really passed, so nothing is noted. A journal
    // comparing wall clock times alone could not tell the two apart.
    QTest::newRow("a day passing") << qint64(86'400'000) << qint64(0) << QString() << QString();
}

void TestAlarmJournal::clockStepIsNotedOnTheNextRow()
{
    QFETCH(qint64, passMs);
    QFETCH(qint64, stepMs);
    QFETCH(QString, note);
    QFETCH(QString, row);
    QTemporaryDir dir;
    FakeClock clock;
    clock.current = QDateTime(QDate(2027, 1, 10), QTime(13, 16, 5), QTimeZone::utc());
    AlarmJournal journal(dir.path());
    journal.setClock(&clock);
    QVERIFY(journal.append(raised(clock.current)));
    // Time passing and the clock being set are applied separately; only the second may lead to a
    // note.
    clock.current = clock.current.addMSecs(passMs);
    clock.stepWall(std::chrono::milliseconds(stepMs));
    AlarmTransition second = raised(clock.current, QStringLiteral("ph_ll"));
    second.note = note;
    QVERIFY(journal.append(second));
    // The third row follows at the same clock reading. Its empty note shows that a step is told
    // once and not repeated.
    QVERIFY(journal.append(raised(clock.current, QStringLiteral("ph_h"))));
    // Each row keeps the wall clock's time; only the one after the step says it.
    QList<QStringList> rows;
    for (const QString &file :
         QDir(dir.path()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        rows += parsedRows(dir.filePath(file));
    // A torn file adds no rows, so this count also catches bad parsing.
    QCOMPARE(rows.size(), 3);
    QStringList notes;
    for (const QStringList &r : rows)
        notes << r.at(9);
    QCOMPARE(notes, (QStringList{QString(), row, QString()}));
}

void TestAlarmJournal::refusedRowsKeptInOrderAndToldOnce()
{
    QTemporaryDir dir;
    AlarmJournal journal(dir.path());
    bool refuse = false;
    // The lambda holds refuse by reference, so the test can break and mend the disk while the
    // journal keeps the same write function.
    journal.setWrite([&refuse](int handle, const char *data, qint64 size) -> qint64 {
        if (refuse) {
            // Half the row taken, then the disk gives up.
            errno = EIO;
            // A short count is not an error in itself. A caller that goes on with the remainder
            // gets smaller and smaller halves, until a single byte is refused with -1.
            return size > 1 ? DurableAppend::writeToFile(handle, data, size / 2) : -1;
        }
        return DurableAppend::writeToFile(handle, data, size);
    });
    QSignalSpy failed(&journal, &AlarmJournal::failed);
    QSignalSpy recovered(&journal, &AlarmJournal::recovered);
    const QDateTime t0(QDate(2027, 1, 2), QTime(3, 0), Qt::UTC);
    QVERIFY(journal.append(raised(t0, QStringLiteral("r0"))));
    refuse = true;
    for (int i = 1; i <= 3; ++i)
        QVERIFY(!journal.append(raised(t0.addSecs(i), QStringLiteral("r%1").arg(i))));
    // Three refused rows but one signal: the operator is told when the trouble starts, not for
    // each row.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(journal.pending(), 3);
    // Nothing of the refused rows is in the file.
    QCOMPARE(parsedRows(journal.fileFor(t0)).size(), 1);
    refuse = false;
    // This one append must first write r1 to r3, which were waiting, and then r4.
    QVERIFY(journal.append(raised(t0.addSecs(4), QStringLiteral("r4"))));
    QCOMPARE(recovered.size(), 1);
    QCOMPARE(journal.pending(), 0);
    QStringList tags;
    for (const QStringList &r : parsedRows(journal.fileFor(t0)))
        tags << r[1];
    QCOMPARE(tags, (QStringList{"r0", "r1", "r2", "r3", "r4"}));
    // A second failure later is told again.
    refuse = true;
    QVERIFY(!journal.append(raised(t0.addSecs(5))));
    // The recovery in between is what allows failed to be emitted again.
    QCOMPARE(failed.size(), 2);
}

void TestAlarmJournal::fullDiskIsAFailureNotAHalfRow()
{
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    AlarmJournal journal(disk.filePath(QStringLiteral("alarms")));
    QSignalSpy failed(&journal, &AlarmJournal::failed);
    const QDateTime t0(QDate(2027, 1, 2), QTime(3, 0), Qt::UTC);
    // Written while there is room, so the file exists with its header and one row before the disk
    // fills.
    QVERIFY(journal.append(raised(t0)));
    disk.fill();
    AlarmTransition big = raised(t0.addSecs(1));
    // Rows of over 3000 bytes use up the remaining room in a few appends.
    big.note = QString(3000, u'x');
    // Starts at 1 for the row already written and goes up with each append that succeeds. The
    // bound of 100 ends the loop on a disk that never fills, and the check after it then fails.
    int written = 1;
    while (journal.append(big) && written < 100)
        ++written;
    QVERIFY(written < 100);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!failed[0][0].toString().isEmpty());
    const QList<QStringList> rows = parsedRows(journal.fileFor(t0));
    // Exactly the rows reported as written are there: the refused one left no part behind.
    QCOMPARE(rows.size(), written);
    disk.unfill();
    QVERIFY(journal.append(raised(t0.addSecs(2), QStringLiteral("after"))));
    // The row refused earlier must not end up behind the new one.
    QCOMPARE(parsedRows(journal.fileFor(t0)).last()[1], QStringLiteral("after"));
}

// Each round starts a child that writes and reports rows, kills it after a random number of them,
// and compares what it reported with what the file holds, before and after a new journal has
// opened that file.
void TestAlarmJournal::killedWriterLeavesWholeRows()
{
    // Killed at points of its own choosing, several times: whatever rows it
    // said were on the disk are there, whole, in order; at most the one in
    // progress more. The system may stop a write between two pages, so the
    // file may end in part of the row in progress; the next opening cuts it
    // off, and no reader ever takes it for a row.
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir dir;
        QProcess child;
        child.start(QStringLiteral(JOURNALCHILD_PATH), {dir.path()});
        QVERIFY(child.waitForStarted());
        // From 1 to 40, as bounded(40) gives 0 to 39. At least one row is therefore awaited before
        // the kill.
        const int killAfter = 1 + int(random.bounded(40));
        QByteArray out;
        while (out.count("row ") < killAfter && child.state() == QProcess::Running) {
            QVERIFY2(child.waitForReadyRead(15000), "no row within 15 s");
            out += child.readAllStandardOutput();
        }
        child.kill();
        QVERIFY(child.waitForFinished(15000));
        // Rows reported just before the kill may still be in the pipe. Without this read, printed
        // would be too low and the bounds below would fail wrongly.
        out += child.readAllStandardOutput();
        QVERIFY2(!out.contains("failed"), out.constData());
        const int printed = int(out.count("row "));

        const QString file = dir.filePath(QStringLiteral("2027-01.csv"));
        const QByteArray killed = readAll(file);
        // One past the last line feed, or 0 if there is none, so the tail is whatever follows the
        // last complete line.
        const qsizetype lastEnd = killed.lastIndexOf('\n') + 1;
        // Taken before the next journal is opened, since that cuts the partial row off.
        const QByteArray tail = killed.mid(lastEnd);

        // The next run's first transition.
        {
            AlarmJournal next(dir.path());
            // Dated in January 2027 so that it lands in the file the child was writing.
            AlarmTransition t = raised(QDateTime(QDate(2027, 1, 31), QTime(0, 0), Qt::UTC));
            t.note = QStringLiteral("next run");
            QVERIFY(next.append(t));
        }
        const QList<QStringList> rows = parsedRows(file);
        QVERIFY2(!rows.isEmpty(), qPrintable(QStringLiteral("round %1: a torn row").arg(round)));
        QCOMPARE(rows.last()[9], QStringLiteral("next run"));
        // Without the row just added by the next run.
        const int before = int(rows.size()) - 1;
        // The child can be killed after a row is in the file but before it reports it. With 17
        // reported, 17 or 18 rows are right; 16 would mean a lost row and 19 one too many.
        QVERIFY2(before >= printed && before <= printed + 1,
                 qPrintable(QStringLiteral("round %1: %2 rows read back, %3 told")
                                .arg(round)
                                .arg(before)
                                .arg(printed)));
        for (int i = 0; i < before; ++i) {
            // The child's notes start with a running number from 0, so a missing, repeated or
            // misplaced row shows up here.
            QCOMPARE(rows[i][9].section(u' ', 0, 0), QString::number(i));
            QVERIFY(rows[i][9].contains(QStringLiteral("say \"so\" ")));
        }
        // Whatever was cut off was the start of the row after the last one.
        QVERIFY(tail.isEmpty() || tail.startsWith('"'));
    }
}

QTEST_GUILESS_MAIN(TestAlarmJournal)
#include "tst_alarmjournal.moc"
