// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm journals read back: the rows the journal wrote come back as they
// went in, damaged lines are skipped, and the intervals an alarm was in
// alarm follow its transitions.

#include "alarmrows.h"
#include "fakeclock.h"
#include "loggen.h"
#include "testfiles.h"

#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "alarms/alarmjournalreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <sys/stat.h>

using namespace std::chrono_literals;

// Checks the two halves of reading alarms back: readAlarmJournals, which turns journal files into
// a list of transitions with counts of rows, damaged lines and failures, and alarmIntervals, which
// turns such a list into the spans an alarm was in alarm between a log's start and end. The table
// test hands transitions straight to alarmIntervals. The file tests write through AlarmJournal
// into a temporary folder of their own and read the result back, and the last two carry the rows
// on into alarmIntervals. The time zone is set once before them all, as journal rows come back in
// UTC.
Q_DECLARE_METATYPE(AlarmInterval)

namespace {

// Builds an expected interval. The value 8.75 and the limit 8.5 are fixed here, so the rows a case
// feeds in must carry the same pair. A case whose first row tells no value has to reset it, and
// one that starts before its rows sets continued itself.
AlarmInterval interval(const QString &tag, int from, int to, bool open = false,
                       AlarmPriority priority = AlarmPriority::High)
{
    AlarmInterval i;
    i.tag = tag;
    i.priority = priority;
    i.from = at(from);
    i.to = at(to);
    i.open = open;
    i.value = 8.75;
    i.limit = 8.5;
    return i;
}

// Text for a failed comparison. Times are printed less at(0), so they read as the small numbers of
// the table: interval(Ph, 10, 50) gives "10..50" after its tag, then priority, "v8.75" and "l8.5".
// A missing value or limit shows as "-", which tells it from a zero.
QString describe(const QList<AlarmInterval> &list)
{
    QStringList out;
    for (const AlarmInterval &i : list)
        out << QStringLiteral("%1 %2..%3%4%5 p%6 v%7 l%8")
                   .arg(i.tag)
                   .arg(i.from - at(0))
                   .arg(i.to - at(0))
                   .arg(i.open ? QStringLiteral(" open") : QString(),
                        i.continued ? QStringLiteral(" continued") : QString())
                   .arg(int(i.priority))
                   .arg(i.value ? QString::number(*i.value) : QStringLiteral("-"),
                        i.limit ? QString::number(*i.limit) : QStringLiteral("-"));
    return out.join(QStringLiteral("; "));
}

// Compares field by field, the numbers exactly, so a value has to survive its way through text
// unchanged. Two QDateTime are equal when they name the same instant, whatever their zones, so a
// caller that cares about UTC must check the time spec as well.
bool sameTransition(const AlarmTransition &a, const AlarmTransition &b)
{
    return a.at == b.at && a.tag == b.tag && a.event == b.event && a.from == b.from &&
           a.to == b.to && a.value == b.value && a.limit == b.limit && a.priority == b.priority &&
           a.who == b.who && a.note == b.note && a.oldDefinition == b.oldDefinition &&
           a.newDefinition == b.newDefinition;
}

} // namespace

// Qt Test runs initTestCase before the other slots and calls intervals once for each row that
// intervals_data adds. The pairing goes by the _data suffix, so the two must be renamed together.
class TestAlarmJournalReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void intervals_data();
    void intervals();
    void rowsComeBackAsWritten();
    void damagedAndForeignFiles();
    void monthsMergeInTimeOrder();
    void clockSetBackKeepsTheFileOrder();

private:
    QTemporaryDir m_dir;
};

void TestAlarmJournalReader::initTestCase()
{
    // Local time east of UTC, and a summer time of its own: a journal in
    // UTC drawn at local times an hour off would be caught.
    qputenv("TZ", "Europe/Stockholm");
    // The C library reads TZ again only when told to; without this the local times could still
    // follow the zone the machine was started with.
    tzset();
    // Two hours, 7200 s, is the zone's summer offset. On a machine without this zone's data the
    // run stops here instead of passing with local time equal to UTC.
    QCOMPARE(QDateTime(QDate(2027, 7, 12), QTime(14, 0)).offsetFromUtc(), 7200);
    QVERIFY(m_dir.isValid());
}

// Each row pairs transitions, in the order a journal would hold them, with the intervals wanted
// from them. All are cut against the same log, from 0 to 1000.
void TestAlarmJournalReader::intervals_data()
{
    // The column names and types must match the QFETCH lines in intervals(), which looks them up
    // at run time.
    QTest::addColumn<QList<AlarmTransition>>("transitions");
    QTest::addColumn<QList<AlarmInterval>>("expected");
    // intervals() passes 1000 as a number of its own; change both together, or the cases still
    // open at the end will fail.
    constexpr int End = 1000; // the end of the log beside the journal

    // The interval follows the condition, not the operator: it closes at the return at 50, and the
    // acknowledgement at 70 adds nothing to it.
    QTest::newRow("raised, returned unacknowledged")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(50, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged),
                                  row(70, Ph, E::Acknowledged, S::ReturnedUnacknowledged,
                                      S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 50)};
    QTest::newRow("acknowledged while active is still in alarm")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(20, Ph, E::Acknowledged, S::ActiveUnacknowledged,
                                      S::ActiveAcknowledged),
                                  row(60, Ph, E::Returned, S::ActiveAcknowledged, S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 60)};
    // A latching alarm stays active unacknowledged after its return, but its
    // condition has gone.
    QTest::newRow("latching: the return ends it")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(20, Ph, E::Acknowledged, S::ActiveUnacknowledged,
                                      S::ActiveAcknowledged),
                                  row(40, Ph, E::Returned, S::ActiveAcknowledged,
                                      S::ActiveUnacknowledged),
                                  row(90, Ph, E::Acknowledged, S::ActiveUnacknowledged, S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 40)};
    // The second interval starts at 630, when unshelving leads straight back to an active state
    // without a raise. Its limit is still expected; only the value is missing.
    AlarmInterval unshelved = interval(Ph, 630, 700);
    unshelved.value.reset(); // the unshelving tells no value
    // Shelving closes the first interval at 30, so the 600 seconds on the shelf count as no alarm,
    // even though the condition is still there at their end.
    QTest::newRow("shelved in alarm, back still present")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(30, Ph, E::Shelved, S::ActiveUnacknowledged, S::Shelved),
                                  row(630, Ph, E::Unshelved, S::Shelved, S::ActiveUnacknowledged),
                                  row(700, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, 30), unshelved};
    // Going out of service closes the interval at 30 just as shelving does. Coming back to normal
    // at 90 opens none, unlike an unshelving that ends in an active state.
    QTest::newRow("out of service, back normal")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(30, Ph, E::OutOfService, S::ActiveUnacknowledged,
                                      S::OutOfService),
                                  row(90, Ph, E::BackInService, S::OutOfService, S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 30)};
    // The state between the two raises is returned but unacknowledged. The gap from 20 to 25 must
    // stay a gap: joining the two into 10..50 or 10..35 would shade time without the condition.
    QTest::newRow("raised again before acknowledged")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(20, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged),
                                  row(25, Ph, E::Raised, S::ReturnedUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(35, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, 20), interval(Ph, 25, 35)};
    // The priority it was raised with stays the interval's.
    QTest::newRow("a changed definition does not end it")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(20, Ph, E::DefinitionChanged, S::ActiveUnacknowledged,
                                      S::ActiveUnacknowledged, AlarmPriority::Low),
                                  row(50, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged, AlarmPriority::Low)}
        << QList<AlarmInterval>{interval(Ph, 10, 50)};
    // Latched after its return, the condition comes back (a raise of its
    // own) and goes again before anyone acknowledged it.
    QTest::newRow("latching: the condition back while latched")
        << QList<AlarmTransition>{row(0, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(10, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(20, Ph, E::Raised, S::ActiveUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(30, Ph, E::Acknowledged, S::ActiveUnacknowledged,
                                      S::ActiveAcknowledged),
                                  row(50, Ph, E::Returned, S::ActiveAcknowledged,
                                      S::ActiveUnacknowledged),
                                  row(60, Ph, E::Acknowledged, S::ActiveUnacknowledged, S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 0, 10), interval(Ph, 20, 50)};
    // From 20 on the state is active although the condition has gone. The change at 30 goes from
    // active to active, so a reader that looked at the state alone would open a second interval
    // there.
    QTest::newRow("latched and returned: a changed definition starts nothing")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(20, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(30, Ph, E::DefinitionChanged, S::ActiveUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(40, Ph, E::Acknowledged, S::ActiveUnacknowledged, S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 20)};
    // A definition change ends the interval only when it leaves the active state. Here it goes to
    // normal at 40; the earlier case, active to active, runs on to its return.
    QTest::newRow("a removed definition ends it")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(40, Ph, E::DefinitionChanged, S::ActiveUnacknowledged,
                                      S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 40)};
    // With no return recorded the interval is drawn to the end of the log, 1000, and marked open,
    // so that its end is not taken for a real return.
    QTest::newRow("still in alarm at the end")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, End, true)};
    // The acknowledgement at 1200 shows the alarm still active after the log's end at 1000, so the
    // open interval reaches 1200 and is not cut at 1000.
    QTest::newRow("still in alarm after the log's end")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(1200, Ph, E::Acknowledged, S::ActiveUnacknowledged,
                                      S::ActiveAcknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, 1200, true)};
    // The program stopped in alarm; the next run raises it from normal.
    QTest::newRow("a restart in alarm")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(300, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(320, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, 300, true), interval(Ph, 300, 320)};
    // A row that leaves from normal contradicts the alarm still held active since 10, so that
    // interval closes at 300. It is marked open because no return was written, and the shelving
    // itself starts nothing.
    QTest::newRow("a restart in alarm, then shelved from normal")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(300, Ph, E::Shelved, S::Normal, S::Shelved)}
        << QList<AlarmInterval>{interval(Ph, 10, 300, true)};
    // Acknowledged from active to normal: latched, its condition gone.
    QTest::newRow("first word a latched alarm's acknowledgement")
        << QList<AlarmTransition>{row(50, Ph, E::Acknowledged, S::ActiveUnacknowledged, S::Normal)}
        << QList<AlarmInterval>{};
    {
        // Raised in the month before: the journal's first word on it is its
        // return, after another alarm's row.
        AlarmInterval continued = interval(Ph, 0, 60);
        // The start was never seen, so the interval is taken from the beginning of the log, 0, and
        // marked as continued. It sorts ahead of Flow's start at 5 although its only row comes
        // later.
        continued.continued = true;
        // The value it was raised with is in none of these rows, so none may be reported.
        continued.value.reset();
        QTest::newRow("raised before the journal")
            << QList<AlarmTransition>{row(5, Flow, E::Raised, S::Normal, S::ActiveUnacknowledged,
                                          AlarmPriority::Medium),
                                      row(60, Ph, E::Returned, S::ActiveUnacknowledged,
                                          S::ReturnedUnacknowledged)}
            << QList<AlarmInterval>{continued, interval(Flow, 5, End, true, AlarmPriority::Medium)};
    }
    // Each tag is followed on its own: Ph returning at 40 leaves Flow's interval, open since 15,
    // alone. The result is ordered by start, 10, 15, 45, and not grouped by tag.
    QTest::newRow("two alarms, ordered by their start")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(15, Flow, E::Raised, S::Normal, S::ActiveUnacknowledged,
                                      AlarmPriority::Medium),
                                  row(40, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged),
                                  row(45, Ph, E::Raised, S::ReturnedUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(80, Flow, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged, AlarmPriority::Medium),
                                  row(90, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, 40),
                                interval(Flow, 15, 80, false, AlarmPriority::Medium),
                                interval(Ph, 45, 90)};
    // Neither row touches an active state, so shelving and unshelving alone give an empty list.
    QTest::newRow("shelved and never in alarm")
        << QList<AlarmTransition>{row(10, Ph, E::Shelved, S::Normal, S::Shelved),
                                  row(610, Ph, E::Unshelved, S::Shelved, S::Normal)}
        << QList<AlarmInterval>{};
}

void TestAlarmJournalReader::intervals()
{
    QFETCH(QList<AlarmTransition>, transitions);
    QFETCH(QList<AlarmInterval>, expected);
    // The last two arguments are the start and end of the log that the table's expected times are
    // written against.
    const QList<AlarmInterval> got = alarmIntervals(transitions, at(0), at(1000));
    QVERIFY2(got == expected, qPrintable(QStringLiteral("got: ") + describe(got) +
                                         QStringLiteral("\nwanted: ") + describe(expected)));
}

void TestAlarmJournalReader::rowsComeBackAsWritten()
{
    // What the engine emits, through the real journal, read back: every
    // field, texts with commas, quotes and line ends included.
    QTemporaryDir dir;
    FakeClock clock;
    // The 125 ms are there to be lost if the journal kept whole seconds only. 09:00 in winter is
    // 08:00 UTC, so a zone mistake would show too.
    clock.current = QDateTime(QDate(2027, 1, 10), QTime(9, 0, 0, 125), Qt::LocalTime);
    AlarmEngine engine(clock);
    AlarmJournal journal(dir.path());
    QList<AlarmTransition> emitted;
    // The slot runs within each emission, so the list and the file grow in the same order and row
    // i of one answers to row i of the other.
    connect(&engine, &AlarmEngine::transition, this, [&](const AlarmTransition &t) {
        emitted.append(t);
        QVERIFY(journal.append(t));
    });
    // Neither alarm has a delay, so the single readings below are enough: 8.625 is above 8.5, and
    // -3.75 is below -2.5. These numbers are exact in binary, which suits the exact comparison.
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0.05, 0s, 0s, AlarmPriority::High, false},
                   {Quantity::Therm1, AlarmLimit::LL, -2.5, 1, 0s, 0s, AlarmPriority::Low, true}};
    // A name with a comma and quotes in it breaks the row into wrong fields unless the journal
    // quotes and the reader unquotes alike.
    engine.setDefinitions(defs, QStringLiteral("op,\"one\""));
    engine.readingAccepted(Quantity::Ph, 8.625);
    engine.readingAccepted(Quantity::Therm1, -3.75);
    clock.current = clock.current.addMSecs(1500);
    QVERIFY(engine.shelve(QStringLiteral("ph_h"), 30min, QStringLiteral("probe out,\nrinsing"),
                          QStringLiteral("op")));
    QVERIFY(engine.acknowledge(QStringLiteral("therm1_ll"), QStringLiteral("op")));
    engine.readingAccepted(Quantity::Therm1, 5);
    // Two raises, a shelving, an acknowledgement and a return make five; the sixth has to come
    // from setting the definitions, whose row carries the awkward name.
    QVERIFY(emitted.size() >= 6);

    const QString file = journal.fileFor(clock.current);
    const AlarmJournalContents read = readAlarmJournals({file});
    QCOMPARE(read.failures, QStringList());
    QCOMPARE(read.readFiles, QStringList{file});
    QCOMPARE(read.damagedLines, 0);
    QCOMPARE(read.rows, qint64(emitted.size()));
    QCOMPARE(read.transitions.size(), emitted.size());
    for (qsizetype i = 0; i < emitted.size(); ++i) {
        // The one difference allowed between what went in and what comes back: "probe
        // out,\nrinsing" is read as "probe out, rinsing".
        AlarmTransition want = emitted[i];
        want.note.replace(u'\n', u' '); // one row is one line
        QVERIFY2(sameTransition(read.transitions[i], want),
                 qPrintable(QStringLiteral("row %1: %2")
                                .arg(i)
                                .arg(QString::fromUtf8(AlarmJournal::row(read.transitions[i])))));
        // sameTransition would accept the same instant in local time, so UTC is checked
        // separately.
        QCOMPARE(read.transitions[i].at.timeSpec(), Qt::UTC);
    }
}

void TestAlarmJournalReader::damagedAndForeignFiles()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("2027-01.csv"));
    AlarmJournal journal(dir.path());
    QVERIFY(journal.append(row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged)));
    QVERIFY(journal.append(
        row(20, Ph, E::Returned, S::ActiveUnacknowledged, S::ReturnedUnacknowledged)));
    QByteArray bytes = readAll(good);
    // The file ends in "\r\n". Searching back from the '\r' at size - 2 skips the final line end
    // and finds the one before it; the next byte starts the last row.
    const QByteArray last = bytes.mid(bytes.lastIndexOf('\n', bytes.size() - 2) + 1);
    // A line edited by hand, an unknown state, a line of megabytes, and a
    // whole row whose line end a kill cut off.
    const QByteArray damaged = QByteArray(last).replace("\"ph_h\"", "\"ph_h\",\"extra\"") +
                               QByteArray(last).replace("returned unacknowledged", "sideways") +
                               QByteArray(3 << 20, 'x') + "\r\n" + last.left(last.size() - 2);
    // The cut row has to stand last: having no line end, it would run into anything written after
    // it.
    QVERIFY(writeFile(good, bytes + damaged));
    // A copy under another name (a station's journal fetched again).
    const QString copy = dir.filePath(QStringLiteral("copy.csv"));
    QVERIFY(writeFile(copy, bytes));
    const QString foreign = dir.filePath(QStringLiteral("log.txt"));
    QVERIFY(LogGen::writeLog(foreign, QDateTime(QDate(2027, 1, 10), QTime(9, 0)), 1000, 10) == 10);
    const QString missing = dir.filePath(QStringLiteral("2026-12.csv"));
    // A pipe nobody writes to: refused, not waited on.
    const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    // The same file twice, and its copy, count once.
    const AlarmJournalContents read = readAlarmJournals({good, foreign, missing, good, copy, pipe});
    // A file named twice is listed once, while the copy, being another file, is listed although
    // its rows add nothing.
    QCOMPARE(read.readFiles, (QStringList{good, copy}));
    // Both rows also stand in the copy, so without dropping repeats there would be four.
    QCOMPARE(read.rows, 2);
    QCOMPARE(read.transitions.size(), 2);
    // One each for the extra field, the unknown state, the line of 3 MiB and the cut row. Naming
    // the file twice does not double them.
    QCOMPARE(read.damagedLines, 4);
    // Failures come in the order the files were given, here foreign, missing and pipe, and the
    // checks below index them by that order.
    QCOMPARE(read.failures.size(), 3);
    QVERIFY2(read.failures[0].contains(QStringLiteral("no alarm journal")) &&
                 read.failures[0].startsWith(foreign),
             qPrintable(read.failures.join(u'\n')));
    QVERIFY(read.failures[1].startsWith(missing));
    QVERIFY2(read.failures[2].startsWith(pipe) && read.failures[2].contains(QStringLiteral("pipe")),
             qPrintable(read.failures[2]));

    // A window going away stops a reading between lines.
    const std::atomic<bool> cancel{true};
    // The flag is set before the call, so the reading ends without a single row from a file that
    // has two.
    QCOMPARE(readAlarmJournals({good}, &cancel).transitions.size(), 0);
}

void TestAlarmJournalReader::monthsMergeInTimeOrder()
{
    // An alarm raised on the last evening of a month and returned in the
    // next month's journal is one interval when both are read, whichever
    // comes first.
    QTemporaryDir dir;
    AlarmJournal journal(dir.path());
    AlarmTransition raised = row(0, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged);
    // 23:30 UTC on 31 January is already 00:30 on 1 February in the test's zone. The month is
    // therefore chosen by UTC; by local time both rows would land in the February file.
    raised.at = QDateTime(QDate(2027, 1, 31), QTime(23, 30), Qt::UTC);
    AlarmTransition returned =
        row(0, Ph, E::Returned, S::ActiveUnacknowledged, S::ReturnedUnacknowledged);
    returned.at = QDateTime(QDate(2027, 2, 1), QTime(0, 30), Qt::UTC);
    QVERIFY(journal.append(raised));
    QVERIFY(journal.append(returned));
    const QString january = journal.fileFor(raised.at);
    const QString february = journal.fileFor(returned.at);
    // Guards the test itself: with both rows in one file there would be nothing to merge.
    QVERIFY(january != february);

    // Given latest first on purpose; the raise must still come out ahead of the return.
    const AlarmJournalContents read = readAlarmJournals({february, january});
    QCOMPARE(read.transitions.size(), 2);
    QCOMPARE(read.transitions[0].event, E::Raised);
    const QList<AlarmInterval> got =
        alarmIntervals(read.transitions, double(raised.at.toSecsSinceEpoch()) - 3600,
                       double(returned.at.toSecsSinceEpoch()) + 3600);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].from, double(raised.at.toSecsSinceEpoch()));
    QCOMPARE(got[0].to, double(returned.at.toSecsSinceEpoch()));
    QVERIFY(!got[0].open && !got[0].continued);
}

void TestAlarmJournalReader::clockSetBackKeepsTheFileOrder()
{
    // Raised, the clock set back twenty seconds, returned: the rows stand in
    // the order they happened, and the interval is short, not a stretch from
    // the journal's start plus one to its end.
    QTemporaryDir dir;
    AlarmJournal journal(dir.path());
    // Never returned, so it stays open from 0 and takes the first place in the result; the alarm
    // under test is the second.
    QVERIFY(journal.append(row(0, Flow, E::Raised, S::Normal, S::ActiveUnacknowledged)));
    QVERIFY(journal.append(row(100, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged)));
    QVERIFY(journal.append(
        row(80, Ph, E::Returned, S::ActiveUnacknowledged, S::ReturnedUnacknowledged)));
    const AlarmJournalContents read = readAlarmJournals({journal.fileFor(Start)});
    QCOMPARE(read.transitions.size(), 3);
    // Within a file the rows are not sorted by time. Sorted, the return at 80 would precede the
    // raise at 100, giving one continued interval 0..80 and an open one 100..1000.
    QCOMPARE(read.transitions[2].event, E::Returned);
    const QList<AlarmInterval> got = alarmIntervals(read.transitions, at(0), at(1000));
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[1].tag, Ph);
    QCOMPARE(got[1].from, at(100));
    // The return is stamped 80, before the start at 100. The end is held at the start, giving an
    // interval of no length rather than one that runs backwards.
    QCOMPARE(got[1].to, at(100));
    QVERIFY(!got[1].open && !got[1].continued);
}

// Supplies main() with an application object. The include after it brings in the meta-object code,
// needed here because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestAlarmJournalReader)
#include "tst_alarmjournalreader.moc"
