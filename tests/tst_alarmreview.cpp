// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm journals read back: the rows the journal wrote come back as they
// went in, damaged lines are skipped, the intervals an alarm was in alarm
// follow its transitions, and the review window shades them beside a log
// and names them at its cursor.

#include "fakeclock.h"
#include "loggen.h"
#include "scripteddialogs.h"

#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "alarms/alarmjournalreader.h"
#include "ui/alarms/alarmlistwindow.h"
#include "ui/review/reviewplot.h"
#include "ui/review/reviewwindow.h"
#include "ui/review/reviewwindows.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <ctime>
#include <sys/stat.h>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(AlarmInterval)

namespace {

constexpr int LongWait = 30000; // ms: a busy machine reads slowly

// The first moment of the tables' journals, and one n seconds on.
const QDateTime Start(QDate(2027, 1, 10), QTime(8, 0), Qt::UTC);
double at(int s)
{
    return double(Start.toSecsSinceEpoch() + s);
}

// A transition of the tables: a second, a tag, what happened, from and to.
AlarmTransition row(int s, const QString &tag, AlarmEvent event, AlarmState from, AlarmState to,
                    AlarmPriority priority = AlarmPriority::High)
{
    AlarmTransition t;
    t.at = Start.addSecs(s);
    t.tag = tag;
    t.event = event;
    t.from = from;
    t.to = to;
    t.priority = priority;
    t.limit = 8.5;
    if (event == AlarmEvent::Raised || event == AlarmEvent::Returned)
        t.value = 8.75;
    return t;
}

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

using S = AlarmState;
using E = AlarmEvent;
const QString Ph = QStringLiteral("ph_h");
const QString Flow = QStringLiteral("flow_lpm_l");

bool sameTransition(const AlarmTransition &a, const AlarmTransition &b)
{
    return a.at == b.at && a.tag == b.tag && a.event == b.event && a.from == b.from &&
           a.to == b.to && a.value == b.value && a.limit == b.limit && a.priority == b.priority &&
           a.who == b.who && a.note == b.note && a.oldDefinition == b.oldDefinition &&
           a.newDefinition == b.newDefinition;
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

class TestAlarmReview : public QObject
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
    void reviewShadesTheJournal();
    void reviewRefusesWhatIsNoJournal();
    void closedWhileReadingAJournal();

private:
    QTemporaryDir m_dir;
};

void TestAlarmReview::initTestCase()
{
    // Local time east of UTC, and a summer time of its own: a journal in
    // UTC drawn at local times an hour off would be caught.
    qputenv("TZ", "Europe/Stockholm");
    tzset();
    QCOMPARE(QDateTime(QDate(2027, 7, 12), QTime(14, 0)).offsetFromUtc(), 7200);
    QVERIFY(m_dir.isValid());
}

void TestAlarmReview::intervals_data()
{
    QTest::addColumn<QList<AlarmTransition>>("transitions");
    QTest::addColumn<QList<AlarmInterval>>("expected");
    constexpr int End = 1000; // the end of the log beside the journal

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
    AlarmInterval unshelved = interval(Ph, 630, 700);
    unshelved.value.reset(); // the unshelving tells no value
    QTest::newRow("shelved in alarm, back still present")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(30, Ph, E::Shelved, S::ActiveUnacknowledged, S::Shelved),
                                  row(630, Ph, E::Unshelved, S::Shelved, S::ActiveUnacknowledged),
                                  row(700, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ReturnedUnacknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, 30), unshelved};
    QTest::newRow("out of service, back normal")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(30, Ph, E::OutOfService, S::ActiveUnacknowledged,
                                      S::OutOfService),
                                  row(90, Ph, E::BackInService, S::OutOfService, S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 30)};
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
    QTest::newRow("latched and returned: a changed definition starts nothing")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(20, Ph, E::Returned, S::ActiveUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(30, Ph, E::DefinitionChanged, S::ActiveUnacknowledged,
                                      S::ActiveUnacknowledged),
                                  row(40, Ph, E::Acknowledged, S::ActiveUnacknowledged, S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 20)};
    QTest::newRow("a removed definition ends it")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged),
                                  row(40, Ph, E::DefinitionChanged, S::ActiveUnacknowledged,
                                      S::Normal)}
        << QList<AlarmInterval>{interval(Ph, 10, 40)};
    QTest::newRow("still in alarm at the end")
        << QList<AlarmTransition>{row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged)}
        << QList<AlarmInterval>{interval(Ph, 10, End, true)};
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
        continued.continued = true;
        continued.value.reset();
        QTest::newRow("raised before the journal")
            << QList<AlarmTransition>{row(5, Flow, E::Raised, S::Normal, S::ActiveUnacknowledged,
                                          AlarmPriority::Medium),
                                      row(60, Ph, E::Returned, S::ActiveUnacknowledged,
                                          S::ReturnedUnacknowledged)}
            << QList<AlarmInterval>{continued, interval(Flow, 5, End, true, AlarmPriority::Medium)};
    }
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
    QTest::newRow("shelved and never in alarm")
        << QList<AlarmTransition>{row(10, Ph, E::Shelved, S::Normal, S::Shelved),
                                  row(610, Ph, E::Unshelved, S::Shelved, S::Normal)}
        << QList<AlarmInterval>{};
}

void TestAlarmReview::intervals()
{
    QFETCH(QList<AlarmTransition>, transitions);
    QFETCH(QList<AlarmInterval>, expected);
    const QList<AlarmInterval> got = alarmIntervals(transitions, at(0), at(1000));
    QVERIFY2(got == expected, qPrintable(QStringLiteral("got: ") + describe(got) +
                                         QStringLiteral("\nwanted: ") + describe(expected)));
}

void TestAlarmReview::rowsComeBackAsWritten()
{
    // What the engine emits, through the real journal, read back: every
    // field, texts with commas, quotes and line ends included.
    QTemporaryDir dir;
    FakeClock clock;
    clock.current = QDateTime(QDate(2027, 1, 10), QTime(9, 0, 0, 125), Qt::LocalTime);
    AlarmEngine engine(clock);
    AlarmJournal journal(dir.path());
    QList<AlarmTransition> emitted;
    connect(&engine, &AlarmEngine::transition, this, [&](const AlarmTransition &t) {
        emitted.append(t);
        QVERIFY(journal.append(t));
    });
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0.05, 0s, 0s, AlarmPriority::High, false},
                   {Quantity::Therm1, AlarmLimit::LL, -2.5, 1, 0s, 0s, AlarmPriority::Low, true}};
    engine.setDefinitions(defs, QStringLiteral("op,\"one\""));
    engine.readingAccepted(Quantity::Ph, 8.625);
    engine.readingAccepted(Quantity::Therm1, -3.75);
    clock.current = clock.current.addMSecs(1500);
    QVERIFY(engine.shelve(QStringLiteral("ph_h"), 30min, QStringLiteral("probe out,\nrinsing"),
                          QStringLiteral("op")));
    QVERIFY(engine.acknowledge(QStringLiteral("therm1_ll"), QStringLiteral("op")));
    engine.readingAccepted(Quantity::Therm1, 5);
    QVERIFY(emitted.size() >= 6);

    const QString file = journal.fileFor(clock.current);
    const AlarmJournalContents read = readAlarmJournals({file});
    QCOMPARE(read.failures, QStringList());
    QCOMPARE(read.readFiles, QStringList{file});
    QCOMPARE(read.damagedLines, 0);
    QCOMPARE(read.rows, qint64(emitted.size()));
    QCOMPARE(read.transitions.size(), emitted.size());
    for (qsizetype i = 0; i < emitted.size(); ++i) {
        AlarmTransition want = emitted[i];
        want.note.replace(u'\n', u' '); // one row is one line
        QVERIFY2(sameTransition(read.transitions[i], want),
                 qPrintable(QStringLiteral("row %1: %2")
                                .arg(i)
                                .arg(QString::fromUtf8(AlarmJournal::row(read.transitions[i])))));
        QCOMPARE(read.transitions[i].at.timeSpec(), Qt::UTC);
    }
}

void TestAlarmReview::damagedAndForeignFiles()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("2027-01.csv"));
    AlarmJournal journal(dir.path());
    QVERIFY(journal.append(row(10, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged)));
    QVERIFY(journal.append(
        row(20, Ph, E::Returned, S::ActiveUnacknowledged, S::ReturnedUnacknowledged)));
    QByteArray bytes = readAll(good);
    const QByteArray last = bytes.mid(bytes.lastIndexOf('\n', bytes.size() - 2) + 1);
    // A line edited by hand, an unknown state, a line of megabytes, and a
    // whole row whose line end a kill cut off.
    const QByteArray damaged = QByteArray(last).replace("\"ph_h\"", "\"ph_h\",\"extra\"") +
                               QByteArray(last).replace("returned unacknowledged", "sideways") +
                               QByteArray(3 << 20, 'x') + "\r\n" + last.left(last.size() - 2);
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
    QCOMPARE(read.readFiles, (QStringList{good, copy}));
    QCOMPARE(read.rows, 2);
    QCOMPARE(read.transitions.size(), 2);
    QCOMPARE(read.damagedLines, 4);
    QCOMPARE(read.failures.size(), 3);
    QVERIFY2(read.failures[0].contains(QStringLiteral("no alarm journal")) &&
                 read.failures[0].startsWith(foreign),
             qPrintable(read.failures.join(u'\n')));
    QVERIFY(read.failures[1].startsWith(missing));
    QVERIFY2(read.failures[2].startsWith(pipe) && read.failures[2].contains(QStringLiteral("pipe")),
             qPrintable(read.failures[2]));

    // A window going away stops a reading between lines.
    const std::atomic<bool> cancel{true};
    QCOMPARE(readAlarmJournals({good}, &cancel).transitions.size(), 0);
}

void TestAlarmReview::monthsMergeInTimeOrder()
{
    // An alarm raised on the last evening of a month and returned in the
    // next month's journal is one interval when both are read, whichever
    // comes first.
    QTemporaryDir dir;
    AlarmJournal journal(dir.path());
    AlarmTransition raised = row(0, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged);
    raised.at = QDateTime(QDate(2027, 1, 31), QTime(23, 30), Qt::UTC);
    AlarmTransition returned =
        row(0, Ph, E::Returned, S::ActiveUnacknowledged, S::ReturnedUnacknowledged);
    returned.at = QDateTime(QDate(2027, 2, 1), QTime(0, 30), Qt::UTC);
    QVERIFY(journal.append(raised));
    QVERIFY(journal.append(returned));
    const QString january = journal.fileFor(raised.at);
    const QString february = journal.fileFor(returned.at);
    QVERIFY(january != february);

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

void TestAlarmReview::clockSetBackKeepsTheFileOrder()
{
    // Raised, the clock set back twenty seconds, returned: the rows stand in
    // the order they happened, and the interval is short, not a stretch from
    // the journal's start plus one to its end.
    QTemporaryDir dir;
    AlarmJournal journal(dir.path());
    QVERIFY(journal.append(row(0, Flow, E::Raised, S::Normal, S::ActiveUnacknowledged)));
    QVERIFY(journal.append(row(100, Ph, E::Raised, S::Normal, S::ActiveUnacknowledged)));
    QVERIFY(journal.append(
        row(80, Ph, E::Returned, S::ActiveUnacknowledged, S::ReturnedUnacknowledged)));
    const AlarmJournalContents read = readAlarmJournals({journal.fileFor(Start)});
    QCOMPARE(read.transitions.size(), 3);
    QCOMPARE(read.transitions[2].event, E::Returned);
    const QList<AlarmInterval> got = alarmIntervals(read.transitions, at(0), at(1000));
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[1].tag, Ph);
    QCOMPARE(got[1].from, at(100));
    QCOMPARE(got[1].to, at(100));
    QVERIFY(!got[1].open && !got[1].continued);
}

void TestAlarmReview::reviewShadesTheJournal()
{
    // A log of an hour in local time, and a journal of alarms in it kept
    // by the engine and the real journal.
    const QDateTime logStart(QDate(2027, 7, 12), QTime(14, 0), Qt::LocalTime);
    const QString log = m_dir.filePath(QStringLiteral("tank.txt"));
    QCOMPARE(LogGen::writeLog(log, logStart, 1000, 3600), qint64(3600));
    const QString folder = m_dir.filePath(QStringLiteral("alarms"));
    FakeClock clock;
    AlarmEngine engine(clock);
    AlarmJournal journal(folder);
    connect(&engine, &AlarmEngine::transition, this,
            [&](const AlarmTransition &t) { QVERIFY(journal.append(t)); });
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0, 0s, 0s, AlarmPriority::High, false},
                   {Quantity::Therm1, AlarmLimit::L, 5, 0, 0s, 0s, AlarmPriority::Low, false}};
    clock.current = logStart;
    engine.setDefinitions(defs);
    const auto reading = [&](int s, Quantity q, double v) {
        clock.current = logStart.addSecs(s);
        engine.readingAccepted(q, v);
    };
    reading(600, Quantity::Ph, 8.7);    // 14:10 pH high ...
    reading(900, Quantity::Ph, 8.2);    // ... to 14:15
    reading(1200, Quantity::Therm1, 4); // 14:20 thermistor 1 low ...
    reading(1801, Quantity::Therm1, 6); // ... to 14:30:01
    reading(2400, Quantity::Ph, 9);     // 14:40 pH high again, still at the end
    reading(3300, Quantity::Therm1, 4); // 14:55 a second of thermistor 1 low
    reading(3301, Quantity::Therm1, 6);
    const QString file = journal.fileFor(logStart);

    ScriptedDialogs dialogs;
    ReviewWindows windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(log);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    auto *open = w->findChild<QAction *>(QStringLiteral("mnuOpenJournal"));
    QVERIFY(open && open->isEnabled());
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblJournal"))->isVisible());

    // "Open Alarm Journal..." by its key, offering the journal of the log's
    // month where the program keeps them.
    QSignalSpy journalShown(w.data(), &ReviewWindow::journalShown);
    dialogs.fileAnswers << file;
    w->activateWindow();
    QTest::keyClick(w.data(), Qt::Key_J, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(journalShown.size(), 1, LongWait);
    QCOMPARE(dialogs.fileDialogs.size(), 1);
    QCOMPARE(dialogs.fileDialogs[0].title, QStringLiteral("Open Alarm Journal"));
    QVERIFY2(dialogs.fileDialogs[0].initialName.endsWith(QStringLiteral("/qev/alarms/2027-07.csv")),
             qPrintable(dialogs.fileDialogs[0].initialName));
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.recorded()));

    const double t0 = double(logStart.toSecsSinceEpoch());
    const double logEnd = t0 + 3599;
    QCOMPARE(w->alarmIntervals().size(), 4);
    const QList<AlarmInterval> &got = w->alarmIntervals();
    QCOMPARE(got[0].tag, QStringLiteral("ph_h"));
    QCOMPARE(got[0].from, t0 + 600);
    QCOMPARE(got[0].to, t0 + 900);
    QCOMPARE(got[1].tag, QStringLiteral("therm1_l"));
    QCOMPARE(got[1].from, t0 + 1200);
    QCOMPARE(got[1].to, t0 + 1801);
    QCOMPARE(got[2].from, t0 + 2400);
    QCOMPARE(got[2].to, logEnd);
    QVERIFY(got[2].open);

    // The plot shades each in its priority's colour, each priority in a
    // lane of its own.
    const QList<ReviewPlot::Band> bands =
        w->findChild<ReviewPlot *>(QStringLiteral("plotReview"))->bands();
    QCOMPARE(bands.size(), 4);
    QCOMPARE(bands[0].from, t0 + 600);
    QCOMPARE(bands[0].to, t0 + 900);
    QCOMPARE(bands[0].colour.rgb(), priorityColor(AlarmPriority::High).rgb());
    QCOMPARE(bands[1].colour.rgb(), priorityColor(AlarmPriority::Low).rgb());
    QCOMPARE(bands[0].lane, 0);
    QCOMPARE(bands[1].lane, 2);
    QCOMPARE(bands[2].to, logEnd);
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblJournal"));
    QVERIFY(label->isVisible());
    QVERIFY2(label->text().contains(QStringLiteral("2027-07.csv")) &&
                 label->text().contains(QStringLiteral("4 interval")),
             qPrintable(label->text()));

    // On the screen: each in its priority's colour at its time, the one
    // second of thermistor 1 too (far narrower than a pixel), nothing where
    // no alarm was.
    QWidget *area = w->findChild<QWidget *>(QStringLiteral("plotArea"));
    ReviewPlot *plot = w->findChild<ReviewPlot *>(QStringLiteral("plotReview"));
    const auto colourAt = [&](double t, const QColor &colour) {
        const QImage image = area->grab().toImage();
        const int x = int(plot->pixelOfTime(t));
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
        return n;
    };
    const QColor high = priorityColor(AlarmPriority::High);
    const QColor low = priorityColor(AlarmPriority::Low);
    QTRY_VERIFY(colourAt(t0 + 700, high) > 0);
    QVERIFY(colourAt(t0 + 1500, low) > 0);
    QVERIFY(plot->pixelOfTime(t0 + 3301) - plot->pixelOfTime(t0 + 3300) < 1);
    QVERIFY(colourAt(t0 + 3300, low) > 0);
    QCOMPARE(colourAt(t0 + 1000, high) + colourAt(t0 + 1000, low), 0);

    // The cursor names what was in alarm at its time.
    auto *cursor = w->findChild<QLabel *>(QStringLiteral("lblCursor"));
    w->setCursorTime(t0 + 700);
    QVERIFY2(cursor->text().endsWith(QStringLiteral("Alarms: ph_h (high)")),
             qPrintable(cursor->text()));
    w->setCursorTime(t0 + 1000);
    QVERIFY2(cursor->text().endsWith(QStringLiteral("Alarms: none")), qPrintable(cursor->text()));
    w->setCursorTime(t0 + 2500);
    QVERIFY2(cursor->text().endsWith(QStringLiteral("Alarms: ph_h (high, return not recorded)")),
             qPrintable(cursor->text()));

    // Opened again after more rows were written: the new ones are read,
    // none twice.
    reading(3500, Quantity::Ph, 8);
    dialogs.fileAnswers << file;
    open->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(journalShown.size(), 2, LongWait);
    QCOMPARE(w->journalFiles().size(), 1);
    QCOMPARE(w->alarmIntervals().size(), 4);
    QCOMPARE(w->alarmIntervals()[2].to, t0 + 3500);
    QVERIFY(!w->alarmIntervals()[2].open);

    w->close();
    QTRY_VERIFY(!w);
}

void TestAlarmReview::reviewRefusesWhatIsNoJournal()
{
    const QDateTime logStart(QDate(2027, 1, 12), QTime(9, 0), Qt::LocalTime);
    const QString log = m_dir.filePath(QStringLiteral("short.txt"));
    QCOMPARE(LogGen::writeLog(log, logStart, 1000, 120), qint64(120));
    ScriptedDialogs dialogs;
    ReviewWindows windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(log);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    QSignalSpy journalShown(w.data(), &ReviewWindow::journalShown);
    // The log itself is no journal; the window stays as it was.
    w->openJournal(log);
    QTRY_COMPARE_WITH_TIMEOUT(journalShown.size(), 1, LongWait);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("Open Alarm Journal"));
    QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("no alarm journal")),
             qPrintable(dialogs.recorded()));
    QVERIFY(w->journalFiles().isEmpty());
    QVERIFY(w->findChild<ReviewPlot *>(QStringLiteral("plotReview"))->bands().isEmpty());
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblJournal"))->isVisible());
    w->setCursorTime(double(logStart.toSecsSinceEpoch()) + 30);
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblCursor"))
                 ->text()
                 .contains(QStringLiteral("Alarms")));
    w->close();
    QTRY_VERIFY(!w);
}

void TestAlarmReview::closedWhileReadingAJournal()
{
    // A journal of years, the window closed as soon as it is asked for: the
    // window waits for its reading thread as it goes, and nothing is left
    // running behind it.
    const QDateTime logStart(QDate(2027, 1, 12), QTime(9, 0), Qt::LocalTime);
    const QString log = m_dir.filePath(QStringLiteral("closed.txt"));
    QCOMPARE(LogGen::writeLog(log, logStart, 1000, 60), qint64(60));
    const QString big = m_dir.filePath(QStringLiteral("big.csv"));
    {
        QByteArray bytes = AlarmJournal::header();
        for (int i = 0; i < 300'000; ++i)
            bytes +=
                AlarmJournal::row(row(i * 60, Ph, i % 2 ? E::Returned : E::Raised,
                                      i % 2 ? S::ActiveUnacknowledged : S::Normal,
                                      i % 2 ? S::ReturnedUnacknowledged : S::ActiveUnacknowledged));
        QVERIFY(writeFile(big, bytes));
    }
    ScriptedDialogs dialogs;
    ReviewWindows windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(log);
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    w->openJournal(big);
    QVERIFY(w->isReadingJournal());
    const QPointer<QThread> thread = w->journalThread();
    QVERIFY(thread);
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w, LongWait);
    QVERIFY(!thread);
    QVERIFY(dialogs.messages.isEmpty());
}

QTEST_MAIN(TestAlarmReview)
#include "tst_alarmreview.moc"
