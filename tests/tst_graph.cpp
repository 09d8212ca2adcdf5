// SPDX-License-Identifier: GPL-3.0-or-later
// The trend graph on the main window: plotting, the Y range controls, the
// mode selector, the cursor read-out, history and following the newest.
#include "measure/measurementrecord.h"
#include "ui/frmmain.h"
#include "ui/graph.h"
#include "ui/statuspanel.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>

namespace {
// The range and point-count checks loop over this list, so a further trace would be covered only
// once it is added here.
constexpr Graph::Trace AllTraces[] = {Graph::Trace::Ph, Graph::Trace::Temp, Graph::Trace::Volts};
}

// Tests the trend graph inside the real main window, from the record and clock of the fixture
// through the monitor's PlotTick to the points, axes and status panels. PlotTick is mostly called
// directly and the clock is set by hand, so stamps and view ranges are known exactly. The view
// follows the newest point until the operator pans or shows a cursor, and a double-click makes it
// follow again. Panels 2 and 3 belong to the first cursor alone.
class TestGraph : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startState();
    void plottingStartsOneIntervalLater();
    void pointsTakeRecordValuesAtTheTick();
    void pausingKeepsPoints();
    void rangeKnobsAndReset_data();
    void rangeKnobsAndReset();
    void selector_data();
    void selector();
    void thirdPositionAfterSecondKeepsFirstCursor();
    void cursorReadout_data();
    void cursorReadout();
    void draggingFirstCursorUpdatesPanels();
    void secondCursorLeavesPanels();
    void midnightPlotsInTimeOrder();
    void historyKeepsOneDay();
    void panningStopsFollowingAndDoubleClickResumes();
    void cursorKeepsTheTimeAxisStill();
    void ticksReadOnBothBackgrounds();

private:
    Graph *graph() const { return m_f->ctl<Graph>("CWGraph1"); }

    std::unique_ptr<WindowFixture> m_f;
};

void TestGraph::init()
{
    m_f = std::make_unique<WindowFixture>(QString());
    // The mouse tests turn axis values into pixels, which needs a window that is shown and laid
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(&m_f->win));
}

void TestGraph::cleanup()
{
    m_f.reset();
}

void TestGraph::startState()
{
    for (Graph::Trace t : AllTraces) {
        QCOMPARE(graph()->yScale(t)->range().lower, 0.0);
        QCOMPARE(graph()->yScale(t)->range().upper, 15.0);
    }
    QCOMPARE(graph()->timeAxis()->label(), QStringLiteral("Time"));
    QCOMPARE(graph()->yScale(Graph::Trace::Ph)->label(), QStringLiteral("pH"));
    QCOMPARE(graph()->yScale(Graph::Trace::Ph)->labelColor(), QColor(0, 128, 0));
    QCOMPARE(graph()->yScale(Graph::Trace::Temp)->label(), QStringLiteral("Temp"));
    QCOMPARE(graph()->yScale(Graph::Trace::Volts)->label(), QStringLiteral("Volts"));
    QCOMPARE(graph()->trace(Graph::Trace::Ph)->pen().color(), QColor(0, 255, 0));
    QCOMPARE(graph()->trace(Graph::Trace::Volts)->pen().color(), QColor(0, 0, 255));
    // The graph starts in pan mode, which is position 1 of the selector checked below.
    QCOMPARE(graph()->interactionMode(), Graph::Mode::Pan);
    QVERIFY(!graph()->isCursorVisible(Graph::Cursor::First) &&
            !graph()->isCursorVisible(Graph::Cursor::Second));
    QCOMPARE(m_f->ctl<Slide>("GraphMode")->value(), 1.0);
    // Both range knobs start at 0 while the axes run from 0 to 15, so the knobs are not applied
    // until one is turned or reset is clicked.
    QCOMPARE(m_f->ctl<Knob>("CWpHmax")->value(), 0.0);
    QCOMPARE(m_f->ctl<Knob>("CWpHmin")->value(), 0.0);
    QVERIFY(!m_f->ctl<TwoStateButton>("cwPlot")->value());
    QVERIFY(!(&m_f->monitor.timer(MonitorTimer::Plot))->isActive());
    QCOMPARE(m_f->ctl<QPushButton>("Command1")->toolTip(),
             QStringLiteral("Resets Y axis Min. Max settings after zoom or pan operation"));
}

void TestGraph::plottingStartsOneIntervalLater()
{
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(true);
    QCOMPARE(m_f->ctl<TwoStateButton>("cwPlot")->text(), QStringLiteral("Pause plot"));
    QVERIFY((&m_f->monitor.timer(MonitorTimer::Plot))->isActive());
    QCOMPARE((&m_f->monitor.timer(MonitorTimer::Plot))->interval(), 1000);
    for (Graph::Trace t : AllTraces)
        QCOMPARE(graph()->trace(t)->dataCount(), 0);
    // The wait checks at short steps and so sees the first point before the next tick a second
    // later. One tick adds to each trace before it returns, so the other two counts can be
    // compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(graph()->trace(Graph::Trace::Ph)->dataCount(), 1, 3000);
    QCOMPARE(graph()->trace(Graph::Trace::Temp)->dataCount(), 1);
    QCOMPARE(graph()->trace(Graph::Trace::Volts)->dataCount(), 1);
    // Before any reading, the points are zero.
    QCOMPARE(graph()->trace(Graph::Trace::Ph)->data()->at(0)->value, 0.0);
}

void TestGraph::pointsTakeRecordValuesAtTheTick()
{
    m_f->clock.stepMs = 1; // each reading of the clock is a millisecond later
    // This is the stamp expected on the first value added. With a step of 1 ms the temperature is
    // then expected at t0 plus 1 ms and the pH at t0 plus 2 ms.
    const QDateTime t0 = m_f->clock.current;
    m_f->rec.PhValue = 7.25;
    m_f->rec.PhTemp = 21.5;
    m_f->rec.PhVolts = 2.61;
    QVERIFY(!isOn(m_f->rec.PhOn)); // channel off: the last values go on being plotted
    m_f->monitor.PlotTick();
    m_f->monitor.PlotTick();

    for (Graph::Trace t : AllTraces)
        QCOMPARE(graph()->trace(t)->dataCount(), 2);
    QCOMPARE(graph()->trace(Graph::Trace::Ph)->data()->at(1)->value, 7.25);
    QCOMPARE(graph()->trace(Graph::Trace::Temp)->data()->at(1)->value, 21.5);
    QCOMPARE(graph()->trace(Graph::Trace::Volts)->data()->at(1)->value, 2.61);
    // Volts first, then temperature, then pH, each stamped as it is added.
    QCOMPARE(graph()->trace(Graph::Trace::Volts)->data()->at(0)->key, Graph::toAxisTime(t0));
    QCOMPARE(graph()->trace(Graph::Trace::Temp)->data()->at(0)->key,
             Graph::toAxisTime(t0.addMSecs(1)));
    QCOMPARE(graph()->trace(Graph::Trace::Ph)->data()->at(0)->key,
             Graph::toAxisTime(t0.addMSecs(2)));
}

void TestGraph::pausingKeepsPoints()
{
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(true);
    // No events are processed in this test, so the running timer adds nothing and the counts come
    // from the direct calls alone.
    m_f->monitor.PlotTick();
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(false);
    QVERIFY(!(&m_f->monitor.timer(MonitorTimer::Plot))->isActive());
    QCOMPARE(graph()->trace(Graph::Trace::Ph)->dataCount(), 1);
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(true);
    m_f->monitor.PlotTick();
    QCOMPARE(graph()->trace(Graph::Trace::Ph)->dataCount(), 2);
}

void TestGraph::rangeKnobsAndReset_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("minimum"); // as drawn
    QTest::addColumn<double>("maximum");
    // Both knobs start at 0. An axis cannot show a range of no width, so 0 to 0 is widened by 0.5
    // on each side.
    QTest::newRow("reset with both at 0 is 0 to 0, drawn +-0.5") << "reset" << -0.5 << 0.5;
    QTest::newRow("maximum to 14 first") << "max14" << 0.0 << 14.0;
    // The maximum knob is still at 0, so the range asked for is 3 to 0, which the axis puts in
    // order as 0 to 3.
    QTest::newRow("minimum up first is drawn swapped") << "min3" << 0.0 << 3.0;
}

void TestGraph::rangeKnobsAndReset()
{
    QFETCH(QString, action);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    // The operator has panned the time axis somewhere.
    graph()->timeAxis()->setRange(1000, 2000);
    if (action == QStringLiteral("reset"))
        QTest::mouseClick(m_f->ctl<QPushButton>("Command1"), Qt::LeftButton);
    else if (action == QStringLiteral("max14"))
        m_f->ctl<Knob>("CWpHmax")->setValue(14);
    else
        m_f->ctl<Knob>("CWpHmin")->setValue(3);
    // One knob or one click sets the Y scales of all three traces alike.
    for (Graph::Trace t : AllTraces) {
        QCOMPARE(graph()->yScale(t)->range().lower, minimum);
        QCOMPARE(graph()->yScale(t)->range().upper, maximum);
    }
    // The time axis keeps the range set above, because the knobs and the reset act on the Y scales
    // only.
    QCOMPARE(graph()->timeRange().lower, 1000.0);
    QCOMPARE(graph()->timeRange().upper, 2000.0);
}

void TestGraph::selector_data()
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
    // A mode of -1 marks a value that is not a position and must change nothing. The cursor
    // columns of such a row are not used, since the test fills in its starting state instead.
    QTest::newRow("other value") << 7.0 << -1 << false << false << 0;
    QTest::newRow("between positions") << 1.5 << -1 << false << false << 0;
}

void TestGraph::selector()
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
    // Both cursors start away from the centre, so a move to it can be told from no move.
    graph()->setCursorPosition(Graph::Cursor::First, 5, 5);
    graph()->setCursorPosition(Graph::Cursor::Second, 5, 5);
    // For a value that is no position, the expected result is the state set just above: zoom mode
    // with both cursors shown.
    if (mode < 0) {
        mode = int(Graph::Mode::Zoom);
        cursor1 = cursor2 = true;
    }
    // These ranges fix the centre: halfway between 1000 and 2000 is 1500, and halfway between 2
    // and 12 is 7.
    graph()->timeAxis()->setRange(1000, 2000);
    graph()->yScale(Graph::Trace::Ph)->setRange(2, 12);

    // What the graph looks like at the moment a cursor moves: the mode and the
    // visibility are set before the move.
    QList<QList<int>> atMove;
    // Connected after the cursors were placed, so the list holds only the moves that the selector
    // causes.
    connect(graph(), &Graph::cursorChange, this, [&](Graph::Cursor c, double, double, bool) {
        atMove.append({c == Graph::Cursor::First ? 1 : 2, int(graph()->interactionMode()),
                       graph()->isCursorVisible(Graph::Cursor::First),
                       graph()->isCursorVisible(Graph::Cursor::Second)});
    });
    {
        // Move the selector away from its start position unnoticed, so that
        // every row is a change.
        QSignalBlocker quiet(m_f->ctl<Slide>("GraphMode"));
        // The selector starts at 1, so without this step the row for 1 would set the same value
        // again and no change would be reported. Blocked signals keep the program from acting on
        // the -1.
        m_f->ctl<Slide>("GraphMode")->setValue(-1);
    }
    m_f->ctl<Slide>("GraphMode")->setValue(value);

    QCOMPARE(int(graph()->interactionMode()), mode);
    QCOMPARE(graph()->isCursorVisible(Graph::Cursor::First), cursor1);
    QCOMPARE(graph()->isCursorVisible(Graph::Cursor::Second), cursor2);
    if (centred == 0) {
        QVERIFY(atMove.isEmpty());
    } else {
        // Exactly one move is allowed. Position 3 gives one entry for cursor 2 with both cursors
        // visible, so the first cursor is shown but not moved.
        QCOMPARE(atMove, (QList<QList<int>>{{centred, mode, int(cursor1), int(cursor2)}}));
        const Graph::Cursor c = centred == 1 ? Graph::Cursor::First : Graph::Cursor::Second;
        QCOMPARE(graph()->cursorX(c), 1500.0);
        QCOMPARE(graph()->cursorY(c), 7.0);
    }
}

void TestGraph::thirdPositionAfterSecondKeepsFirstCursor()
{
    graph()->timeAxis()->setRange(1000, 2000);
    m_f->ctl<Slide>("GraphMode")->setValue(2);
    // Puts the first cursor off the centre, so it would be noticed if position 3 moved it back to
    // 1500.
    graph()->setCursorPosition(Graph::Cursor::First, 1200, 3);
    m_f->ctl<Slide>("GraphMode")->setValue(3);
    QCOMPARE(graph()->cursorX(Graph::Cursor::First), 1200.0);
    QCOMPARE(graph()->cursorY(Graph::Cursor::First), 3.0);
    QCOMPARE(graph()->cursorX(Graph::Cursor::Second), 1500.0);
    const QString x = m_f->panel(2)->text();
    const QString y = m_f->panel(3)->text();
    // The second cursor was just centred, yet the panel still shows the 3 of the first.
    QCOMPARE(y, QStringLiteral("Y:  3"));
    // Going back to pan hides the cursors but leaves their last read-out in the panels.
    m_f->ctl<Slide>("GraphMode")->setValue(1);
    QVERIFY(!graph()->isCursorVisible(Graph::Cursor::First) &&
            !graph()->isCursorVisible(Graph::Cursor::Second));
    QCOMPARE(m_f->panel(2)->text(), x);
    QCOMPARE(m_f->panel(3)->text(), y);
}

void TestGraph::cursorReadout_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("panel3");
    QTest::newRow("two decimals") << "en_US" << 7.25 << "Y:  7.25";
    // Values are rounded to four decimals and trailing zeros are dropped: 7.123456 gives 7.1235,
    // and 14.0 in the next row gives 14.
    QTest::newRow("rounded to four") << "en_US" << 7.123456 << "Y:  7.1235";
    QTest::newRow("whole") << "en_US" << 14.0 << "Y:  14";
    QTest::newRow("below one") << "en_US" << 0.5 << "Y:  0.5";
    // Rounded to four decimals this is zero, and the minus sign must not remain in front of it.
    QTest::newRow("negative") << "en_US" << -0.00004 << "Y:  0";
    QTest::newRow("decimal comma") << "de_DE" << 7.25 << "Y:  7,25";
}

void TestGraph::cursorReadout()
{
    QFETCH(QString, locale);
    QFETCH(double, y);
    QFETCH(QString, panel3);
    // The text is made inside setCursorPosition, so the locale is needed only around that call. It
    // is put back before the checks, because a failed check leaves the function at once.
    QLocale::setDefault(QLocale(locale));
    const QDateTime at(QDate(2026, 12, 15), QTime(23, 5, 9));
    graph()->setCursorPosition(Graph::Cursor::First, Graph::toAxisTime(at), y);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(m_f->panel(2)->text(), QStringLiteral("X:  23:05:09"));
    QCOMPARE(m_f->panel(3)->text(), panel3);
}

void TestGraph::draggingFirstCursorUpdatesPanels()
{
    const QDateTime t0(QDate(2026, 12, 15), QTime(10, 0, 0));
    // Ten minutes from 10:00:00 put the centre at 10:05:00, and the start range of 0 to 15 puts it
    // at 7.5. Selector position 2 moves the first cursor there.
    graph()->setTimeRange(Graph::toAxisTime(t0), Graph::toAxisTime(t0.addSecs(600)));
    graph()->replot();
    m_f->ctl<Slide>("GraphMode")->setValue(2);
    QCOMPARE(m_f->panel(2)->text(), QStringLiteral("X:  10:05:00"));
    QCOMPARE(m_f->panel(3)->text(), QStringLiteral("Y:  7.5"));

    const QPoint centre(
        int(graph()->timeAxis()->coordToPixel(graph()->cursorX(Graph::Cursor::First))),
        int(graph()
                ->yScale(Graph::Trace::Ph)
                ->coordToPixel(graph()->cursorY(Graph::Cursor::First))));
    QTest::mousePress(graph(), Qt::LeftButton, {}, centre);
    // To the right is later in time. Pixel rows count downwards, so 20 pixels up means a larger Y
    // value.
    QTest::mouseMove(graph(), centre + QPoint(40, -20));
    QTest::mouseRelease(graph(), Qt::LeftButton, {}, centre + QPoint(40, -20));
    QVERIFY(graph()->cursorX(Graph::Cursor::First) > Graph::toAxisTime(t0.addSecs(300)));
    QVERIFY(graph()->cursorY(Graph::Cursor::First) > 7.5);
    // Comparing as text works because the time has a fixed width, so a later time of the same day
    // also sorts later.
    QVERIFY(m_f->panel(2)->text() > QStringLiteral("X:  10:05:00"));
    QVERIFY(m_f->panel(3)->text() != QStringLiteral("Y:  7.5"));
}

void TestGraph::secondCursorLeavesPanels()
{
    graph()->setCursorPosition(Graph::Cursor::First, Graph::toAxisTime(m_f->clock.current), 3);
    const QString x = m_f->panel(2)->text();
    const QString y = m_f->panel(3)->text();
    // Time and value both differ from those of the first cursor, so either panel would show it if
    // the second cursor wrote to them.
    graph()->setCursorPosition(Graph::Cursor::Second,
                               Graph::toAxisTime(m_f->clock.current.addSecs(60)), 9);
    QCOMPARE(m_f->panel(2)->text(), x);
    QCOMPARE(m_f->panel(3)->text(), y);
}

void TestGraph::midnightPlotsInTimeOrder()
{
    m_f->clock.current = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 0));
    // One tick a second from 23:59:00 makes 120 points, the last at 00:00:59 of the next day. The
    // axis time includes the date, so it goes on rising past midnight.
    for (int i = 0; i < 120; ++i) {
        m_f->rec.PhValue = i;
        m_f->monitor.PlotTick();
        m_f->clock.current = m_f->clock.current.addSecs(1);
    }
    const auto data = graph()->trace(Graph::Trace::Ph)->data();
    QCOMPARE(data->size(), 120);
    for (int i = 1; i < data->size(); ++i) {
        QVERIFY(data->at(i)->key > data->at(i - 1)->key);
        // The plot keeps its points sorted by key. If the time fell back at midnight, the later
        // points would be sorted to the front and these values would be out of order.
        QCOMPARE(data->at(i)->value, double(i));
    }
    // Following the newest: the view runs on past 00:00:00.
    QCOMPARE(graph()->timeRange().upper, data->at(119)->key);
    QCOMPARE(Graph::fromAxisTime(graph()->timeRange().upper).toString("HH:mm:ss"),
             QStringLiteral("00:00:59"));
}

void TestGraph::historyKeepsOneDay()
{
    Graph g;
    const QDateTime t0(QDate(2026, 12, 1), QTime(8, 0, 0));
    g.addPoint(Graph::Trace::Ph, t0, 1);
    g.addPoint(Graph::Trace::Ph, t0.addSecs(3600), 2);
    // At 86399 seconds the first point is one second short of a day old and is still kept.
    g.addPoint(Graph::Trace::Ph, t0.addSecs(24 * 3600 - 1), 3);
    QCOMPARE(g.trace(Graph::Trace::Ph)->dataCount(), 3);
    g.addPoint(Graph::Trace::Ph, t0.addSecs(24 * 3600), 4); // the first point is now a day old
    // A point exactly 86400 seconds old is dropped. Four were added and three remain, now starting
    // with the value 2.
    QCOMPARE(g.trace(Graph::Trace::Ph)->dataCount(), 3);
    QCOMPARE(g.trace(Graph::Trace::Ph)->data()->at(0)->value, 2.0);
    // Other plots keep their own history.
    g.addPoint(Graph::Trace::Temp, t0.addSecs(24 * 3600), 5);
    QCOMPARE(g.trace(Graph::Trace::Temp)->dataCount(), 1);
}

void TestGraph::panningStopsFollowingAndDoubleClickResumes()
{
    // With a clock that does not advance when read, clock.current is also the stamp of the newest
    // point.
    m_f->clock.stepMs = 0;
    m_f->monitor.PlotTick();
    QVERIFY(graph()->isFollowing());
    const double newest = Graph::toAxisTime(m_f->clock.current);
    QCOMPARE(graph()->timeRange().upper, newest);
    // While following, the view is 600 seconds wide and ends at the newest point.
    QCOMPARE(graph()->timeRange().lower, newest - 600);

    // The operator drags the plot area to the left.
    graph()->replot();
    const QPoint mid = graph()->axisRect()->rect().center();
    QTest::mousePress(graph(), Qt::LeftButton, {}, mid);
    // Moving the pointer 80 pixels to the right brings earlier times into view, so the upper end
    // falls below the newest point and following stops.
    QTest::mouseMove(graph(), mid + QPoint(80, 0));
    QTest::mouseRelease(graph(), Qt::LeftButton, {}, mid + QPoint(80, 0));
    QVERIFY(!graph()->isFollowing());
    const double pannedMax = graph()->timeRange().upper;
    QVERIFY(pannedMax < newest);

    m_f->clock.current = m_f->clock.current.addSecs(30);
    // A point 30 seconds later is still added, but the panned view must not move with it.
    m_f->monitor.PlotTick();
    QCOMPARE(graph()->timeRange().upper, pannedMax);
    // Reset touches only the Y axes.
    QTest::mouseClick(m_f->ctl<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(graph()->timeRange().upper, pannedMax);

    QTest::mouseDClick(graph(), Qt::LeftButton, {}, mid);
    QVERIFY(graph()->isFollowing());
    // The view jumps to the newest point at the double-click itself and does not wait for the next
    // tick.
    QCOMPARE(graph()->timeRange().upper, Graph::toAxisTime(m_f->clock.current));
}

void TestGraph::cursorKeepsTheTimeAxisStill()
{
    m_f->monitor.PlotTick();
    QVERIFY(graph()->isFollowing());
    // Showing a cursor stops the following, just as a pan does, and puts the cursor in the middle
    // of the view.
    m_f->ctl<Slide>("GraphMode")->setValue(2);
    const QCPRange shown = graph()->timeRange();
    const double at = graph()->cursorX(Graph::Cursor::First);
    // Five and a half minutes of plotting with the cursor shown.
    for (int i = 0; i < 330; ++i) {
        // The cursor is 300 seconds from either edge of the 600-second view. After 330 seconds a
        // view that went on following would have left it behind, so a shorter run would not show
        // the difference.
        m_f->clock.current = m_f->clock.current.addSecs(1);
        m_f->monitor.PlotTick();
    }
    QCOMPARE(graph()->timeRange(), shown);
    QVERIFY(graph()->timeRange().contains(at));
    // A double-click follows the newest again, as after a pan.
    graph()->replot();
    QTest::mouseDClick(graph(), Qt::LeftButton, {}, graph()->axisRect()->rect().center());
    QVERIFY(graph()->isFollowing());
    QCOMPARE(graph()->timeRange().upper, Graph::toAxisTime(m_f->clock.current));
}

void TestGraph::ticksReadOnBothBackgrounds()
{
    // A tick colour must stand apart from the dark plot area and from the
    // window behind the axis labels.
    const auto contrast = [](const QColor &a, const QColor &b) {
        // Lightness runs from 0 to 255 and the difference is taken without sign, so a tick may be
        // lighter or darker than what lies behind it.
        return std::abs(a.lightness() - b.lightness());
    };
    const QColor plotArea = graph()->axisRect()->backgroundBrush().color();
    const QColor window = graph()->palette().color(QPalette::Window);
    QList<QCPAxis *> axes{graph()->timeAxis()};
    for (Graph::Trace t : AllTraces)
        axes << graph()->yScale(t);
    for (QCPAxis *a : axes) {
        for (const QPen &pen : {a->tickPen(), a->subTickPen()}) {
            // A colour has to keep a distance of 60 from both backgrounds, so one chosen for the
            // plot area alone can fail against the window. A failure names the axis by its label.
            QVERIFY2(contrast(pen.color(), plotArea) >= 60, qPrintable(a->label()));
            QVERIFY2(contrast(pen.color(), window) >= 60, qPrintable(a->label()));
        }
    }
}

QTEST_MAIN(TestGraph)
#include "tst_graph.moc"
