// SPDX-License-Identifier: GPL-3.0-or-later
// Operators' notes: written through the main window by keyboard, kept in
// the notes journal, marked on the trend with their text on hover, sent to
// a real broker, read back at the next start, shown in the log review beside
// the alarm journals; a correction shown in place of what it corrects, both
// kept.
#include "alarms/alarmjournal.h"
#include "core/loginname.h"
#include "csvline.h"
#include "loggen.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "notes/notesjournal.h"
#include "publish/publisher.h"
#include "publish/topics.h"
#include "testlocale.h"
#include "ui/main/graph.h"
#include "ui/notes/notedialog.h"
#include "ui/review/logreviews.h"
#include "ui/review/reviewplot.h"
#include "ui/review/reviewwindow.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

// An upper bound, not a pause: the waits using it end as soon as their condition holds, so the
// full time passes only when a check is failing.
constexpr int LongWait = 30000; // ms: a busy machine is slow
// Part of the topic the broker test subscribes to, "qev/tank7/#", where it is written out; change
// both together.
const QString Station = QStringLiteral("tank7");

// Gives an empty name when nothing has the focus, so a comparison fails with a readable message
// instead of following a null pointer.
QString focusName()
{
    QWidget *f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

// Station > Note... by its key, the text typed, the kind that many down
// from the first, and, when corrects > 0, the note that many down the
// correction list (the newest first); Enter takes it.
void noteByKeyboard(WindowFixture &w, const QString &text, int kindDowns, int corrects = 0)
{
    // The checks in here leave only this helper when they fail, not the test that called it. A
    // caller that goes on to use the note has to ask QTest::currentTestFailed() afterwards.
    w.win.activateWindow();
    // Shortcuts and keyboard focus need an active window, and activation comes from the window
    // system some time after it is asked for.
    QTRY_VERIFY(w.win.isActiveWindow());
    QTest::keyClick(&w.win, Qt::Key_N, Qt::ControlModifier);
    // dialog() is null until the note dialog is open, so it is tested before it is used.
    QTRY_VERIFY(w.monitor.notes().dialog() && w.monitor.notes().dialog()->isVisible());
    NoteDialog *d = w.monitor.notes().dialog();
    QCOMPARE(d->findChild<QLabel *>(QStringLiteral("lblWho"))->text(), loginName());
    QTRY_COMPARE(focusName(), QStringLiteral("txtNote"));
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("cboKind"));
    for (int i = 0; i < kindDowns; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // With corrects at 0 the correction list is not touched and the note is a new one. One Down
    // leaves the list's first entry for the newest note, two reach the one before it.
    if (corrects > 0) {
        QTest::keyClick(d, Qt::Key_R, Qt::AltModifier);
        QCOMPARE(focusName(), QStringLiteral("cboCorrects"));
        for (int i = 0; i < corrects; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // dialog() going back to null is the sign that the note was taken; d is not used beyond this
    // point.
    QTRY_VERIFY(!w.monitor.notes().dialog());
}

// The rows of a notes journal file, each as its items, the header first.
QList<QStringList> rowsOf(const QString &file)
{
    // Reads the raw file without the journal's own reader, so a fault in that reader cannot hide
    // one in the writer. The header counts as a row: a file with one note gives 2.
    QList<QStringList> rows;
    QFile f(file);
    // A file not there yet gives an empty list, which lets callers poll until the journal has been
    // written.
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // A row counts once its carriage return and line feed are both there. This leaves out a
        // row still being written and the empty piece after the last line feed.
        if (!line.endsWith('\r'))
            continue;
        // A line that does not parse as CSV is left out, so a broken row shows up as a row count
        // too low.
        if (const auto items = parseCsvLine(QString::fromUtf8(line.chopped(1))))
            rows << *items;
    }
    return rows;
}

QString notesFile(const WindowFixture &w, const QDateTime &at)
{
    // The time picks the month's file, and it is the time the note is about, not the time it was
    // written.
    return NotesJournal::fileIn(w.settings.dir.filePath(QStringLiteral("data/qev/notes")), at);
}

// Makes a feeding note by "ana". writtenAfter is the delay in seconds from the time the note is
// about to the time it was written; an empty corrects means that it corrects nothing.
Note note(const QString &id, const QDateTime &at, int writtenAfter, const QString &text,
          const QString &corrects = {})
{
    Note n;
    n.id = id;
    n.at = at.toUTC();
    n.written = at.toUTC().addSecs(writtenAfter);
    n.kind = NoteKind::Feeding;
    n.text = text;
    n.who = QStringLiteral("ana");
    n.corrects = corrects;
    return n;
}

} // namespace

class TestNotes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void journalRowsReadBack_data();
    void journalRowsReadBack();
    void journalCutsATornRowAndKeepsMonths();
    void journalKeepsRowsWhileItCannotWrite();
    void corrections_data();
    void corrections();
    void byKeyboardToJournalTrendAndBroker();
    void readBackOntoTheTrendAtStart();
    void typedTimeByKeyboard();
    void reviewShowsNotesBesideTheJournal();
};

void TestNotes::journalRowsReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    QTest::newRow("plain") << "fed 20 g flakes"
                           << "fed 20 g flakes";
    QTest::newRow("comma and quote") << "changed \"half\", 40 l"
                                     << "changed \"half\", 40 l";
    // Each line break character becomes a space of its own, so "\r\n" leaves two and "\n" one. A
    // row thereby stays on one line, which the reading by line needs.
    QTest::newRow("line breaks") << "probe\r\ncleaned\nrefilled"
                                 << "probe  cleaned refilled";
    QTest::newRow("not Latin") << "Wasserwechsel \u00fc \u6c34"
                               << "Wasserwechsel \u00fc \u6c34";
}

void TestNotes::journalRowsReadBack()
{
    QFETCH(QString, text);
    QFETCH(QString, read);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("notes"));
    NotesJournal journal(folder);
    const QDateTime at(QDate(2027, 3, 31), QTime(23, 30), Qt::UTC);
    Note n = note(QStringLiteral("n1"), at, 5, text);
    n.kind = NoteKind::WaterChange;
    // True means that the row has been written, so the file can be read straight away.
    QVERIFY(journal.append(n));
    QFile f(NotesJournal::fileIn(folder, at));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(
        bytes.startsWith("\"time\",\"written\",\"id\",\"kind\",\"who\",\"text\",\"corrects\"\r\n"));
    // Times go out in UTC with milliseconds. The second is 5 s after the first, the delay given to
    // note(), which shows that the two columns are not swapped.
    QVERIFY2(bytes.contains("\"2027-03-31T23:30:00.000Z\",\"2027-03-31T23:30:05.000Z\",\"n1\","
                            "\"water_change\",\"ana\","),
             bytes.constData());
    // The header and one row. A line break let through from the text would raise the count.
    QCOMPARE(bytes.count('\n'), 2);

    const NotesContents c = readNotes(folder, at.addSecs(-60), at.addSecs(60));
    QCOMPARE(c.notes.size(), 1);
    // The text is the one field allowed to change on the way, so with it adjusted the whole note
    // must compare equal, its kind and both times included.
    n.text = read;
    QCOMPARE(c.notes[0], n);
    QCOMPARE(c.damagedLines, 0);
}

void TestNotes::journalCutsATornRowAndKeepsMonths()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("notes"));
    const QDateTime march(QDate(2027, 3, 31), QTime(23, 59), Qt::UTC);
    // 23:59 plus 120 s is 00:01 on 1 April: two minutes apart, but in two files.
    const QDateTime april = march.addSecs(120);
    {
        // In a block of its own, so that this journal is gone before the file is damaged behind
        // its back.
        NotesJournal journal(folder);
        QVERIFY(journal.append(note(QStringLiteral("a"), march, 0, QStringLiteral("first"))));
    }
    // A writer killed inside its next row.
    {
        QFile f(NotesJournal::fileIn(folder, march));
        QVERIFY(f.open(QIODevice::Append));
        // Ends in the middle of the second time, with no closing quote and no line end. A row
        // simply appended after it would run into it.
        f.write("\"2027-03-31T23:59:30.000Z\",\"2027-03-31T23:5");
    }
    // A new journal on the same folder, as after a restart: it has to find the torn end in a file
    // it did not write itself.
    NotesJournal journal(folder);
    QVERIFY(
        journal.append(note(QStringLiteral("b"), march.addSecs(30), 0, QStringLiteral("second"))));
    QVERIFY(journal.append(note(QStringLiteral("c"), april, 0, QStringLiteral("april"))));
    // The header, "a" and "b"; the torn row is gone from the file and not merely passed over.
    QCOMPARE(rowsOf(NotesJournal::fileIn(folder, march)).size(), 3);
    QCOMPARE(rowsOf(NotesJournal::fileIn(folder, april)).size(), 2);
    QVERIFY(NotesJournal::fileIn(folder, april).endsWith(QStringLiteral("/2027-04.csv")));

    // The span reaches over two files, and its end is the very time of "c", so a note exactly at
    // the end is included.
    const NotesContents c = readNotes(folder, march.addSecs(-1), april);
    QStringList ids;
    for (const Note &n : c.notes)
        ids << n.id;
    QCOMPARE(ids, (QStringList{"a", "b", "c"}));
    // The cut left nothing half-written behind that a reader would have to count as damage.
    QCOMPARE(c.damagedLines, 0);
    // Only what lies in the time asked for.
    QCOMPARE(readNotes(folder, april, april.addSecs(1)).notes.size(), 1);
}

void TestNotes::journalKeepsRowsWhileItCannotWrite()
{
    // A file where the folder should be: no row can be written until it is
    // gone; the failure is told once, the rows come out in order after.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("notes"));
    {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    NotesJournal journal(folder);
    // Connected before the first append, as the failure may be signalled during the call itself.
    QSignalSpy failed(&journal, &NotesJournal::failed);
    QSignalSpy recovered(&journal, &NotesJournal::recovered);
    const QDateTime at(QDate(2027, 2, 1), QTime(9, 0), Qt::UTC);
    // False means not on the disk yet, not refused: the journal keeps the note and writes it
    // later, as the last check shows.
    QVERIFY(!journal.append(note(QStringLiteral("a"), at, 0, QStringLiteral("one"))));
    QVERIFY(!journal.append(note(QStringLiteral("b"), at.addSecs(60), 0, QStringLiteral("two"))));
    // Two appends failed but one signal was sent, so an operator is not told again for each note.
    QCOMPARE(failed.size(), 1);
    QVERIFY(QFile::remove(folder));
    // Nothing retries on its own in this test. The next append makes the folder and writes the two
    // waiting rows along with its own.
    QVERIFY(journal.append(note(QStringLiteral("c"), at.addSecs(120), 0, QStringLiteral("three"))));
    // Told once as well, to match the single failure.
    QCOMPARE(recovered.size(), 1);
    QStringList ids;
    for (const Note &n : readNotes(folder, at, at.addSecs(120)).notes)
        ids << n.id;
    QCOMPARE(ids, (QStringList{"a", "b", "c"}));
}

void TestNotes::corrections_data()
{
    // Notes as "id:text" or "id:text>corrected id", in the order written;
    // the shown ones as "id:text" with "*" when corrected.
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("none") << QStringList{"a:fed", "b:water"} << QStringList{"a:fed", "b:water"};
    QTest::newRow("one corrected") << QStringList{"a:fed", "b:water", "c:fed twice>a"}
                                   << QStringList{"a:fed twice*", "b:water"};
    // The corrections form a chain: "d" corrects "c", which corrects "a". It is followed to its
    // start, so one note is shown, with the id of "a" and the text of "d".
    QTest::newRow("a correction corrected")
        << QStringList{"a:fed", "c:fed twice>a", "d:fed three times>c"}
        << QStringList{"a:fed three times*"};
    // Both correct "a" directly. "d" was written after "c", so its text stands and "c" is not
    // shown.
    QTest::newRow("two of one, the later wins")
        << QStringList{"a:fed", "c:x>a", "d:y>a"} << QStringList{"a:y*"};
    // A correction can be read without its note, for example when that lies outside the time asked
    // for. It is then shown under its own id and still marked as corrected.
    QTest::newRow("its note not read")
        << QStringList{"c:fed twice>gone"} << QStringList{"c:fed twice*"};
    // The same id twice is one note, even though the two differ in their written time here.
    QTest::newRow("read twice") << QStringList{"a:fed", "a:fed"} << QStringList{"a:fed"};
}

void TestNotes::corrections()
{
    QFETCH(QStringList, written);
    QFETCH(QStringList, shown);
    const QDateTime t0(QDate(2027, 5, 1), QTime(8, 0), Qt::UTC);
    QList<Note> notes;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QString id = written[i].section(u':', 0, 0);
        const QString rest = written[i].section(u':', 1);
        // Empty when the entry has no ">", which makes the note an original. Texts in the table
        // must therefore hold neither ">" nor ":".
        const QString corrects = rest.section(u'>', 1);
        // Each note about its own minute, written in order; a correction's
        // time is its note's.
        notes << note(id, t0.addSecs(60 * (id[0].unicode() - 'a')), int(i) * 600,
                      rest.section(u'>', 0, 0), corrects);
    }
    // Read in any order: as written, they put each other right.
    std::reverse(notes.begin(), notes.end());
    QStringList seen;
    // The id comes from the note that holds the place and the text from the version now in force;
    // for a note never corrected the two belong together.
    for (const ShownNote &s : shownNotes(notes))
        seen << s.note.id + u':' + s.current.text + (s.corrected ? QStringLiteral("*") : QString());
    QCOMPARE(seen, shown);
}

void TestNotes::byKeyboardToJournalTrendAndBroker()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber plant(QStringLiteral("plant"));
    // Subscribed before anything is published, so no message can be missed.
    QVERIFY(plant.subscribe(broker.port(), {QStringLiteral("qev/tank7/#")}));

    // Started by hand below, because the clock has to be set before the program starts to work
    // with it.
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    // The queue ages its records by the real time: the clock stands at it.
    w.clock.current = QDateTime::currentDateTime();
    w.monitor.start();
    w.win.show();
    QTemporaryDir queue;
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = Station;
    o.queueFolder = queue.filePath(QStringLiteral("queue"));
    w.monitor.startPublishing(o, true);
    // The connection is made in the background; waiting for it keeps a slow connect apart from a
    // lost note if a later check fails.
    QTRY_COMPARE_WITH_TIMEOUT(w.monitor.publisher()->status().state,
                              PublishStatus::State::Connected, LongWait);

    // The fixture's clock stands still until the test moves it, so this is exactly the time the
    // note gets.
    const QDateTime at = w.clock.current;
    noteByKeyboard(w, QStringLiteral("changed 40 l, \"half\""), 1);
    // A failed check inside the helper returns from the helper only. Without this the test would
    // go on with a note that was never written.
    if (QTest::currentTestFailed())
        return;

    // In the journal, on the disk.
    const QString file = notesFile(w, at);
    // Writing goes on while the event loop runs, so the file is polled until it holds the header
    // and one row.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(file).size(), 2, LongWait);
    const QStringList row = rowsOf(file)[1];
    QCOMPARE(row[0], at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    QCOMPARE(row[3], QStringLiteral("water_change"));
    QCOMPARE(row[4], loginName());
    QCOMPARE(row[5], QStringLiteral("changed 40 l, \"half\""));
    QCOMPARE(row[6], QString());
    // Made by the program and not known beforehand; the broker's message and the correction are
    // compared against it.
    const QString id = row[2];

    // On the trend, at its time, its text on hover.
    Graph &graph = w.win.trendGraph();
    QCOMPARE(graph.notes().size(), 1);
    const double x = Graph::toAxisTime(at);
    QCOMPARE(graph.notes()[0].x, x);
    // Puts the note in the middle of the visible range, so that its mark has a pixel and there is
    // room beside it.
    graph.setTimeRange(x - 300, x + 300);
    // Draws at once: pixelAt() turns the time into a pixel by the axes as they are laid out, and
    // the new range has to be in force for that.
    graph.redrawNow();
    const QPoint onIt = graph.pixelAt(x, graph.yRange().center()).toPoint();
    QVERIFY2(graph.noteTextAt(onIt).startsWith(QStringLiteral("Water change: changed 40 l")),
             qPrintable(graph.noteTextAt(onIt)));
    // Forty pixels to the side there is no note and the text is empty, so the hover answers near
    // the mark and not all over the plot.
    QCOMPARE(graph.noteTextAt(onIt + QPoint(40, 0)), QString());
    QWidget *plot = graph.findChild<QWidget *>(QStringLiteral("plotArea"));
    // pixelAt() gives a point in the graph, while the event goes to the plot area inside it. The
    // point is mapped to that widget, and to the screen for the tooltip.
    QHelpEvent hover(QEvent::ToolTip, plot->mapFrom(&graph, onIt),
                     plot->mapToGlobal(plot->mapFrom(&graph, onIt)));
    QApplication::sendEvent(plot, &hover);
    QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("changed 40 l")));

    // On the broker's note topic, as written.
    QTRY_COMPARE_WITH_TIMEOUT(plant.payloads(Topics::noteTopic(Station), false).size(), 1,
                              LongWait);
    QJsonObject sent =
        QJsonDocument::fromJson(plant.payloads(Topics::noteTopic(Station), false)[0]).object();
    QCOMPARE(sent.value(QStringLiteral("id")).toString(), id);
    QCOMPARE(sent.value(QStringLiteral("kind")).toString(), QStringLiteral("water_change"));
    QCOMPARE(sent.value(QStringLiteral("text")).toString(),
             QStringLiteral("changed 40 l, \"half\""));
    QCOMPARE(sent.value(QStringLiteral("who")).toString(), loginName());
    // The same text as in the journal's first column, so a receiver can match a message to its
    // row.
    QCOMPARE(sent.value(QStringLiteral("at")).toString(), row[0]);
    // An original note leaves the key out altogether rather than sending it empty.
    QVERIFY(!sent.contains(QStringLiteral("corrects")));

    // A correction, a minute later: the first in its list is that note.
    w.clock.current = w.clock.current.addSecs(60);
    noteByKeyboard(w, QStringLiteral("changed 60 l"), 1, 1);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(file).size(), 3, LongWait);
    const QStringList correction = rowsOf(file)[2];
    QCOMPARE(correction[6], id);
    QCOMPARE(correction[0], row[0]); // it stands where its note stands
    QCOMPARE(rowsOf(file)[1], row);  // the note itself kept as it was
    // Still one mark, at the same x: the correction takes the place of its note and adds none
    // beside it.
    QCOMPARE(graph.notes().size(), 1);
    QCOMPARE(graph.notes()[0].x, x);
    QVERIFY2(graph.noteTextAt(onIt).startsWith(QStringLiteral("Water change: changed 60 l")),
             qPrintable(graph.noteTextAt(onIt)));
    QVERIFY(graph.noteTextAt(onIt).endsWith(QStringLiteral("[corrected]")));
    QTRY_COMPARE_WITH_TIMEOUT(plant.payloads(Topics::noteTopic(Station), false).size(), 2,
                              LongWait);
    // The second message is the correction alone. The first is not taken back, so a receiver has
    // to put the two together by "corrects".
    sent = QJsonDocument::fromJson(plant.payloads(Topics::noteTopic(Station), false)[1]).object();
    QCOMPARE(sent.value(QStringLiteral("corrects")).toString(), id);
    QCOMPARE(sent.value(QStringLiteral("text")).toString(), QStringLiteral("changed 60 l"));
}

void TestNotes::typedTimeByKeyboard()
{
    // The time typed instead of now: the note is about then, written now.
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER));
    w.win.show();
    w.win.activateWindow();
    QTRY_VERIFY(w.win.isActiveWindow());
    QTest::keyClick(&w.win, Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(w.monitor.notes().dialog() && w.monitor.notes().dialog()->isVisible());
    NoteDialog *d = w.monitor.notes().dialog();
    QTRY_COMPARE(focusName(), QStringLiteral("txtNote"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("fed in the morning"));
    // Alt+A both moves the focus to the option and chooses it. The focus is there at once, the
    // choice a little later, hence the two separate checks.
    QTest::keyClick(d, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(focusName(), QStringLiteral("optAt"));
    QTRY_VERIFY(!d->atNow()); // the mnemonic's click comes after a moment
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("dtpAt"));
    // Its first field selected: the date and time typed over it, each
    // field going on to the next once full.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("202612150930"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!w.monitor.notes().dialog());
    // Made as local time, as the operator types it; the journal's column is compared after
    // conversion to UTC.
    const QDateTime typed(QDate(2026, 12, 15), QTime(9, 30));
    const QString file = notesFile(w, typed);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(file).size(), 2, LongWait);
    const QStringList row = rowsOf(file)[1];
    QCOMPARE(row[0], typed.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    // The second column is the fixture's clock, untouched by the typed time.
    QCOMPARE(row[1], w.clock.current.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    // value(0) gives a default mark when the list is empty, so a missing note fails the comparison
    // where an index would go out of range.
    QCOMPARE(w.win.trendGraph().notes().value(0).x, Graph::toAxisTime(typed));
}

void TestNotes::readBackOntoTheTrendAtStart()
{
    // Notes of the last day come back onto the trend at the start; an older
    // one does not.
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    // Not started yet: the journal has to be on the disk before the start, as it is read back
    // then.
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    w.clock.current = now;
    {
        NotesJournal journal(w.settings.dir.filePath(QStringLiteral("data/qev/notes")));
        // Two days back, outside the last day, so it must not show up among the marks.
        QVERIFY(
            journal.append(note(QStringLiteral("old"), now.addDays(-2), 0, QStringLiteral("old"))));
        QVERIFY(journal.append(
            note(QStringLiteral("fed"), now.addSecs(-3600), 0, QStringLiteral("fed"))));
        // About the same time as "fed" but written 60 s later and naming it, so the two make one
        // mark with this text.
        QVERIFY(journal.append(note(QStringLiteral("fix"), now.addSecs(-3600), 60,
                                    QStringLiteral("fed twice"), QStringLiteral("fed"))));
    }
    // Watched from before the start, so the signal cannot slip by between start() and wait().
    QSignalSpy restored(&w.monitor.notes(), &StationNotes::restored);
    w.monitor.start();
    QVERIFY(restored.wait(LongWait));
    const QList<NoteMark> marks = w.win.trendGraph().notes();
    // Three rows in the file and one mark: "old" is too old, and "fed" and its correction share a
    // place.
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].x, Graph::toAxisTime(now.addSecs(-3600)));
    QVERIFY2(marks[0].text.startsWith(QStringLiteral("Feeding: fed twice (ana")),
             qPrintable(marks[0].text));
}

void TestNotes::reviewShowsNotesBesideTheJournal()
{
    // A log of an hour, the alarm journal of its month and the notes beside
    // it, as the program keeps them.
    QTemporaryDir dir;
    const QDateTime logStart(QDate(2027, 7, 12), QTime(14, 0), Qt::LocalTime);
    const QString log = dir.filePath(QStringLiteral("tank.txt"));
    // One row per 1000 ms, 3600 of them, so the log covers 14:00 to 15:00. The return value is the
    // number of rows written.
    QCOMPARE(LogGen::writeLog(log, logStart, 1000, 3600), qint64(3600));
    const QString alarms = dir.filePath(QStringLiteral("qev/alarms"));
    QVERIFY(QDir().mkpath(alarms));
    const QString journalFile = AlarmJournal::fileIn(alarms, logStart);
    {
        QFile f(journalFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A journal with its header and no alarms is enough to be opened, and it keeps alarm marks
        // out of the picture.
        f.write(AlarmJournal::header());
    }
    // Next to the alarms folder, under the same "qev". The window is handed the alarm journal
    // alone below and gets to the notes from there.
    NotesJournal notes(dir.filePath(QStringLiteral("qev/notes")));
    QVERIFY(
        notes.append(note(QStringLiteral("a"), logStart.addSecs(600), 0, QStringLiteral("fed"))));
    QVERIFY(notes.append(
        note(QStringLiteral("b"), logStart.addSecs(1800), 0, QStringLiteral("probe"))));
    QVERIFY(notes.append(note(QStringLiteral("c"), logStart.addSecs(600), 900,
                              QStringLiteral("fed twice"), QStringLiteral("a"))));
    // Two hours after the log's start and so an hour past its end: in the notes file, but not to
    // be shown.
    QVERIFY(notes.append(
        note(QStringLiteral("later"), logStart.addSecs(7200), 0, QStringLiteral("out"))));

    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    // A QPointer, which turns null by itself should the window be deleted elsewhere.
    QPointer<ReviewWindow> w = windows.open(log);
    // Connected after open() has returned, so this relies on the rows being shown later, from the
    // event loop.
    QSignalSpy shown(w.data(), &ReviewWindow::rowsShown);
    QVERIFY(shown.wait(LongWait));
    QSignalSpy journalShown(w.data(), &ReviewWindow::journalShown);
    w->openJournal(journalFile);
    // Counted instead of waited for, so the check holds whether the signal comes during
    // openJournal() or after it.
    QTRY_COMPARE_WITH_TIMEOUT(journalShown.size(), 1, LongWait);

    // Of the four rows, "c" takes the place of "a" and "later" lies outside the log, which leaves
    // two.
    QCOMPARE(w->notes().size(), 2);
    const QList<NoteMark> marks = w->findChild<ReviewPlot *>()->notes();
    QCOMPARE(marks.size(), 2);
    // The review's axis is in seconds since 1970. The corrected note stands at 600 s, the time it
    // is about, not at the 1500 s when the correction was written.
    QCOMPARE(marks[0].x, double(logStart.addSecs(600).toSecsSinceEpoch()));
    QVERIFY2(marks[0].text.startsWith(QStringLiteral("Feeding: fed twice (ana")),
             qPrintable(marks[0].text));
    QVERIFY(marks[0].text.endsWith(QStringLiteral("[corrected]")));
    QCOMPARE(marks[1].x, double(logStart.addSecs(1800).toSecsSinceEpoch()));
    QVERIFY(marks[1].text.startsWith(QStringLiteral("Feeding: probe")));
    QVERIFY2(w->findChild<QLabel *>(QStringLiteral("lblJournal"))
                 ->text()
                 .contains(QStringLiteral("2 note(s)")),
             qPrintable(w->findChild<QLabel *>(QStringLiteral("lblJournal"))->text()));
    // Deleted here, while the reviews and dialogs it was opened with still exist; w is null
    // afterwards.
    delete w;
}

// A full QApplication, since these tests need windows, focus and key events.
QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
