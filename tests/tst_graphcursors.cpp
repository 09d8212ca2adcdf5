// SPDX-License-Identifier: GPL-3.0-or-later
// The trend graph's mode selector and cursors: what each position shows,
// dragging a cursor, and the cursor read-out in the status bar.
#include "graphwindowtest.h"
#include "ui/common/statuspanel.h"
#include "ui/widgets/selector.h"

#include <QSignalBlocker>
#include <QTest>

class TestGraphCursors : public GraphWindowTest
{
    Q_OBJECT

private slots:
    void selector_data();
    void selector();
    void thirdPositionAfterSecondKeepsFirstCursor();
    void cursorReadout_data();
    void cursorReadout();
    void draggingFirstCursorUpdatesPanels();
    void secondCursorLeavesPanels();
};

void TestGraphCursors::selector_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cursor1");
    QTest::addColumn<bool>("cursor2");
    QTest::addColumn<int>("centred"); // the cursor moved to the centre, 0 for none
    QTest::newRow("1 pan") << 1.0 << int(Graph::Mode::Pan) << false << false << 0;
    QTest::newRow("2 cursor") << 2.0 << int(Graph::Mode::DragCursors) << true << false << 1;
    QTest::newRow("3 both cursors") << 3.0 << int(Graph::Mode::DragCursors) << true << true << 2;
    QTest::newRow("0 zoom") << 0.0 << int(Graph::Mode::Zoom) << false << false << 0;
    QTest::newRow("other value") << 7.0 << -1 << false << false << 0;
    QTest::newRow("between positions") << 1.5 << -1 << false << false << 0;
}

void TestGraphCursors::selector()
{
    QFETCH(double, value);
    QFETCH(int, mode);
    QFETCH(bool, cursor1);
    QFETCH(bool, cursor2);
    QFETCH(int, centred);

    // Start from a state every row changes: zoom mode with both cursors shown.
    graph()->setInteractionMode(Graph::Mode::Zoom);
    graph()->setCursorVisible(Graph::Cursor::First, true);
    graph()->setCursorVisible(Graph::Cursor::Second, true);
    graph()->setCursorPosition(Graph::Cursor::First, 5, 5);
    graph()->setCursorPosition(Graph::Cursor::Second, 5, 5);
    if (mode < 0) {
        mode = int(Graph::Mode::Zoom);
        cursor1 = cursor2 = true;
    }
    graph()->setTimeRange(1000, 2000);
    graph()->setYRange(2, 12);

    // What the graph looks like at the moment a cursor moves: the mode and the
    // visibility are set before the move.
    QList<QList<int>> atMove;
    connect(graph(), &Graph::cursorChange, this, [&](Graph::Cursor c, double) {
        atMove.append({c == Graph::Cursor::First ? 1 : 2, int(graph()->interactionMode()),
                       graph()->isCursorVisible(Graph::Cursor::First),
                       graph()->isCursorVisible(Graph::Cursor::Second)});
    });
    {
        // Move the selector away from its start position unnoticed, so that
        // every row is a change.
        QSignalBlocker quiet(m_f->ctl<Selector>("GraphMode"));
        m_f->ctl<Selector>("GraphMode")->setValue(-1);
    }
    m_f->ctl<Selector>("GraphMode")->setValue(value);

    QCOMPARE(int(graph()->interactionMode()), mode);
    QCOMPARE(graph()->isCursorVisible(Graph::Cursor::First), cursor1);
    QCOMPARE(graph()->isCursorVisible(Graph::Cursor::Second), cursor2);
    if (centred == 0) {
        QVERIFY(atMove.isEmpty());
    } else {
        QCOMPARE(atMove, (QList<QList<int>>{{centred, mode, int(cursor1), int(cursor2)}}));
        const Graph::Cursor c = centred == 1 ? Graph::Cursor::First : Graph::Cursor::Second;
        QCOMPARE(graph()->cursorX(c), 1500.0);
        QCOMPARE(graph()->cursorY(c), 7.0);
    }
}

void TestGraphCursors::thirdPositionAfterSecondKeepsFirstCursor()
{
    graph()->setTimeRange(1000, 2000);
    m_f->ctl<Selector>("GraphMode")->setValue(2);
    graph()->setCursorPosition(Graph::Cursor::First, 1200, 3);
    m_f->ctl<Selector>("GraphMode")->setValue(3);
    QCOMPARE(graph()->cursorX(Graph::Cursor::First), 1200.0);
    QCOMPARE(graph()->cursorY(Graph::Cursor::First), 3.0);
    QCOMPARE(graph()->cursorX(Graph::Cursor::Second), 1500.0);
    const QString x = m_f->panel(2)->text();
    const QString y = m_f->panel(3)->text();
    QCOMPARE(y, QStringLiteral("Y:  3"));
    m_f->ctl<Selector>("GraphMode")->setValue(1);
    QVERIFY(!graph()->isCursorVisible(Graph::Cursor::First) &&
            !graph()->isCursorVisible(Graph::Cursor::Second));
    QCOMPARE(m_f->panel(2)->text(), x);
    QCOMPARE(m_f->panel(3)->text(), y);
}

void TestGraphCursors::cursorReadout_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("panel3");
    QTest::newRow("two decimals") << "en_US" << 7.25 << "Y:  7.25";
    QTest::newRow("rounded to four") << "en_US" << 7.123456 << "Y:  7.1235";
    QTest::newRow("whole") << "en_US" << 14.0 << "Y:  14";
    QTest::newRow("below one") << "en_US" << 0.5 << "Y:  0.5";
    QTest::newRow("negative") << "en_US" << -0.00004 << "Y:  0";
    QTest::newRow("decimal comma") << "de_DE" << 7.25 << "Y:  7,25";
}

void TestGraphCursors::cursorReadout()
{
    QFETCH(QString, locale);
    QFETCH(double, y);
    QFETCH(QString, panel3);
    QLocale::setDefault(QLocale(locale));
    const QDateTime at(QDate(2026, 12, 15), QTime(23, 5, 9));
    graph()->setCursorPosition(Graph::Cursor::First, Graph::toAxisTime(at), y);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(m_f->panel(2)->text(), QStringLiteral("X:  23:05:09"));
    QCOMPARE(m_f->panel(3)->text(), panel3);
}

void TestGraphCursors::draggingFirstCursorUpdatesPanels()
{
    const QDateTime t0(QDate(2026, 12, 15), QTime(10, 0, 0));
    graph()->setTimeRange(Graph::toAxisTime(t0), Graph::toAxisTime(t0.addSecs(600)));
    graph()->redrawNow();
    m_f->ctl<Selector>("GraphMode")->setValue(2);
    QCOMPARE(m_f->panel(2)->text(), QStringLiteral("X:  10:05:00"));
    QCOMPARE(m_f->panel(3)->text(), QStringLiteral("Y:  7.5"));

    const QPoint centre = graph()
                              ->pixelAt(graph()->cursorX(Graph::Cursor::First),
                                        graph()->cursorY(Graph::Cursor::First))
                              .toPoint();
    QTest::mousePress(plotArea(), Qt::LeftButton, {}, centre);
    QTest::mouseMove(plotArea(), centre + QPoint(40, -20));
    QTest::mouseRelease(plotArea(), Qt::LeftButton, {}, centre + QPoint(40, -20));
    QVERIFY(graph()->cursorX(Graph::Cursor::First) > Graph::toAxisTime(t0.addSecs(300)));
    QVERIFY(graph()->cursorY(Graph::Cursor::First) > 7.5);
    QVERIFY(m_f->panel(2)->text() > QStringLiteral("X:  10:05:00"));
    QVERIFY(m_f->panel(3)->text() != QStringLiteral("Y:  7.5"));
}

void TestGraphCursors::secondCursorLeavesPanels()
{
    graph()->setCursorPosition(Graph::Cursor::First, Graph::toAxisTime(m_f->clock.current), 3);
    const QString x = m_f->panel(2)->text();
    const QString y = m_f->panel(3)->text();
    graph()->setCursorPosition(Graph::Cursor::Second,
                               Graph::toAxisTime(m_f->clock.current.addSecs(60)), 9);
    QCOMPARE(m_f->panel(2)->text(), x);
    QCOMPARE(m_f->panel(3)->text(), y);
}

QTEST_MAIN(TestGraphCursors)
#include "tst_graphcursors.moc"
