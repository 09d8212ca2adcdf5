// SPDX-License-Identifier: GPL-3.0-or-later
// The trend graph's view: the Y range knobs and Reset, and the time axis
// following the newest points until the operator pans or shows a cursor.
#include "graphwindowtest.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/selector.h"

#include <QPushButton>
#include <QTest>

class TestGraphView : public GraphWindowTest
{
    Q_OBJECT

private slots:
    void rangeKnobsAndReset_data();
    void rangeKnobsAndReset();
    void panningStopsFollowingAndDoubleClickResumes();
    void cursorKeepsTheTimeAxisStill();
};

void TestGraphView::rangeKnobsAndReset_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("minimum"); // as drawn
    QTest::addColumn<double>("maximum");
    QTest::newRow("reset with both at 0 is 0 to 0, drawn +-0.5") << "reset" << -0.5 << 0.5;
    QTest::newRow("maximum to 14 first") << "max14" << 0.0 << 14.0;
    QTest::newRow("minimum up first is drawn swapped") << "min3" << 0.0 << 3.0;
}

void TestGraphView::rangeKnobsAndReset()
{
    QFETCH(QString, action);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    // The operator has panned the time axis somewhere.
    graph()->setTimeRange(1000, 2000);
    if (action == QStringLiteral("reset"))
        QTest::mouseClick(m_f->ctl<QPushButton>("Command1"), Qt::LeftButton);
    else if (action == QStringLiteral("max14"))
        m_f->ctl<Knob>("CWpHmax")->setValue(14);
    else
        m_f->ctl<Knob>("CWpHmin")->setValue(3);
    for (Graph::Trace t : AllTraces) {
        QCOMPARE(graph()->yRange(t).lower, minimum);
        QCOMPARE(graph()->yRange(t).upper, maximum);
    }
    QCOMPARE(graph()->timeRange().lower, 1000.0);
    QCOMPARE(graph()->timeRange().upper, 2000.0);
}

void TestGraphView::panningStopsFollowingAndDoubleClickResumes()
{
    m_f->clock.stepMs = 0;
    m_f->monitor.PlotTick();
    QVERIFY(graph()->isFollowing());
    const double newest = Graph::toAxisTime(m_f->clock.current);
    QCOMPARE(graph()->timeRange().upper, newest);
    QCOMPARE(graph()->timeRange().lower, newest - 600);

    // The operator drags the plot area to the left.
    graph()->redrawNow();
    const QPoint mid = graph()->plotRect().center();
    QTest::mousePress(plotArea(), Qt::LeftButton, {}, mid);
    QTest::mouseMove(plotArea(), mid + QPoint(80, 0));
    QTest::mouseRelease(plotArea(), Qt::LeftButton, {}, mid + QPoint(80, 0));
    QVERIFY(!graph()->isFollowing());
    const double pannedMax = graph()->timeRange().upper;
    QVERIFY(pannedMax < newest);

    m_f->clock.current = m_f->clock.current.addSecs(30);
    m_f->monitor.PlotTick();
    QCOMPARE(graph()->timeRange().upper, pannedMax);
    // Reset touches only the Y axes.
    QTest::mouseClick(m_f->ctl<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(graph()->timeRange().upper, pannedMax);

    QTest::mouseDClick(plotArea(), Qt::LeftButton, {}, mid);
    QVERIFY(graph()->isFollowing());
    QCOMPARE(graph()->timeRange().upper, Graph::toAxisTime(m_f->clock.current));
}

void TestGraphView::cursorKeepsTheTimeAxisStill()
{
    m_f->monitor.PlotTick();
    QVERIFY(graph()->isFollowing());
    m_f->ctl<Selector>("GraphMode")->setValue(2);
    const Graph::Range shown = graph()->timeRange();
    const double at = graph()->cursorX(Graph::Cursor::First);
    // Five and a half minutes of plotting with the cursor shown.
    for (int i = 0; i < 330; ++i) {
        m_f->clock.current = m_f->clock.current.addSecs(1);
        m_f->monitor.PlotTick();
    }
    QCOMPARE(graph()->timeRange(), shown);
    QVERIFY(graph()->timeRange().contains(at));
    // A double-click follows the newest again, as after a pan.
    graph()->redrawNow();
    QTest::mouseDClick(plotArea(), Qt::LeftButton, {}, graph()->plotRect().center());
    QVERIFY(graph()->isFollowing());
    QCOMPARE(graph()->timeRange().upper, Graph::toAxisTime(m_f->clock.current));
}

QTEST_MAIN(TestGraphView)
#include "tst_graphview.moc"
