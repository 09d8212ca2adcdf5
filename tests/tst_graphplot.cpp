// SPDX-License-Identifier: GPL-3.0-or-later
// The trend graph on the main window: how it starts, plotting at the tick,
// pausing, the day of history and plotting past midnight.
#include "graphwindowtest.h"
#include "measure/measurementrecord.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/selector.h"
#include "ui/widgets/twostatebutton.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestGraphPlot : public GraphWindowTest
{
    Q_OBJECT

private slots:
    void startState();
    void plottingStartsOneIntervalLater();
    void pointsTakeRecordValuesAtTheTick();
    void pausingKeepsPoints();
    void midnightPlotsInTimeOrder();
    void historyKeepsOneDay();
    void ticksReadOnBothBackgrounds();
};

void TestGraphPlot::startState()
{
    for (Graph::Trace t : AllTraces) {
        QCOMPARE(graph()->yRange(t).lower, 0.0);
        QCOMPARE(graph()->yRange(t).upper, 15.0);
    }
    QCOMPARE(graph()->timeAxisLook().label, QStringLiteral("Time"));
    QCOMPARE(graph()->yScaleLook(Graph::Trace::Ph).label, QStringLiteral("pH"));
    QCOMPARE(graph()->yScaleLook(Graph::Trace::Ph).labelColor, QColor(0, 128, 0));
    QCOMPARE(graph()->yScaleLook(Graph::Trace::Temp).label, QStringLiteral("Temp"));
    QCOMPARE(graph()->yScaleLook(Graph::Trace::Volts).label, QStringLiteral("Volts"));
    QCOMPARE(graph()->traceColor(Graph::Trace::Ph), QColor(0, 255, 0));
    QCOMPARE(graph()->traceColor(Graph::Trace::Volts), QColor(0, 0, 255));
    QCOMPARE(graph()->interactionMode(), Graph::Mode::Pan);
    QVERIFY(!graph()->isCursorVisible(Graph::Cursor::First) &&
            !graph()->isCursorVisible(Graph::Cursor::Second));
    QCOMPARE(m_f->ctl<Selector>("GraphMode")->value(), 1.0);
    QCOMPARE(m_f->ctl<Knob>("CWpHmax")->value(), 0.0);
    QCOMPARE(m_f->ctl<Knob>("CWpHmin")->value(), 0.0);
    QVERIFY(!m_f->ctl<TwoStateButton>("cwPlot")->value());
    QVERIFY(!(&m_f->monitor.timer(MonitorTimer::Plot))->isActive());
    QCOMPARE(m_f->ctl<QPushButton>("Command1")->toolTip(),
             QStringLiteral("Resets Y axis Min. Max settings after zoom or pan operation"));
}

void TestGraphPlot::plottingStartsOneIntervalLater()
{
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(true);
    QCOMPARE(m_f->ctl<TwoStateButton>("cwPlot")->text(), QStringLiteral("Pause plot"));
    QVERIFY((&m_f->monitor.timer(MonitorTimer::Plot))->isActive());
    QCOMPARE((&m_f->monitor.timer(MonitorTimer::Plot))->interval(), 1000);
    for (Graph::Trace t : AllTraces)
        QCOMPARE(graph()->pointCount(t), 0);
    QTRY_COMPARE_WITH_TIMEOUT(graph()->pointCount(Graph::Trace::Ph), 1, 3000);
    QCOMPARE(graph()->pointCount(Graph::Trace::Temp), 1);
    QCOMPARE(graph()->pointCount(Graph::Trace::Volts), 1);
    // Before any reading, the points are zero.
    QCOMPARE(graph()->points(Graph::Trace::Ph).at(0).value, 0.0);
}

void TestGraphPlot::pointsTakeRecordValuesAtTheTick()
{
    m_f->clock.stepMs = 1; // each reading of the clock is a millisecond later
    const QDateTime t0 = m_f->clock.current;
    m_f->rec.PhValue = 7.25;
    m_f->rec.PhTemp = 21.5;
    m_f->rec.PhVolts = 2.61;
    QVERIFY(!isOn(m_f->rec.PhOn)); // channel off: the last values go on being plotted
    m_f->monitor.PlotTick();
    m_f->monitor.PlotTick();

    for (Graph::Trace t : AllTraces)
        QCOMPARE(graph()->pointCount(t), 2);
    QCOMPARE(graph()->points(Graph::Trace::Ph).at(1).value, 7.25);
    QCOMPARE(graph()->points(Graph::Trace::Temp).at(1).value, 21.5);
    QCOMPARE(graph()->points(Graph::Trace::Volts).at(1).value, 2.61);
    // Volts first, then temperature, then pH, each stamped as it is added.
    QCOMPARE(graph()->points(Graph::Trace::Volts).at(0).time, Graph::toAxisTime(t0));
    QCOMPARE(graph()->points(Graph::Trace::Temp).at(0).time, Graph::toAxisTime(t0.addMSecs(1)));
    QCOMPARE(graph()->points(Graph::Trace::Ph).at(0).time, Graph::toAxisTime(t0.addMSecs(2)));
}

void TestGraphPlot::pausingKeepsPoints()
{
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(true);
    m_f->monitor.PlotTick();
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(false);
    QVERIFY(!(&m_f->monitor.timer(MonitorTimer::Plot))->isActive());
    QCOMPARE(graph()->pointCount(Graph::Trace::Ph), 1);
    m_f->ctl<TwoStateButton>("cwPlot")->setValue(true);
    m_f->monitor.PlotTick();
    QCOMPARE(graph()->pointCount(Graph::Trace::Ph), 2);
}

void TestGraphPlot::midnightPlotsInTimeOrder()
{
    m_f->clock.current = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 0));
    for (int i = 0; i < 120; ++i) {
        m_f->rec.PhValue = i;
        m_f->monitor.PlotTick();
        m_f->clock.current = m_f->clock.current.addSecs(1);
    }
    const TrendSeries points = graph()->points(Graph::Trace::Ph);
    QCOMPARE(points.size(), 120u);
    for (std::size_t i = 1; i < points.size(); ++i) {
        QVERIFY(points[i].time > points[i - 1].time);
        QCOMPARE(points[i].value, double(i));
    }
    // Following the newest: the view runs on past 00:00:00.
    QCOMPARE(graph()->timeRange().upper, points[119].time);
    QCOMPARE(Graph::fromAxisTime(graph()->timeRange().upper).toString("HH:mm:ss"),
             QStringLiteral("00:00:59"));
}

void TestGraphPlot::historyKeepsOneDay()
{
    Graph g;
    const QDateTime t0(QDate(2026, 12, 1), QTime(8, 0, 0));
    g.addPoint(Graph::Trace::Ph, t0, 1);
    g.addPoint(Graph::Trace::Ph, t0.addSecs(3600), 2);
    g.addPoint(Graph::Trace::Ph, t0.addSecs(24 * 3600 - 1), 3);
    QCOMPARE(g.pointCount(Graph::Trace::Ph), 3);
    g.addPoint(Graph::Trace::Ph, t0.addSecs(24 * 3600), 4); // the first point is now a day old
    QCOMPARE(g.pointCount(Graph::Trace::Ph), 3);
    QCOMPARE(g.points(Graph::Trace::Ph).at(0).value, 2.0);
    // Other plots keep their own history.
    g.addPoint(Graph::Trace::Temp, t0.addSecs(24 * 3600), 5);
    QCOMPARE(g.pointCount(Graph::Trace::Temp), 1);
}

void TestGraphPlot::ticksReadOnBothBackgrounds()
{
    // A tick colour must stand apart from the dark plot area and from the
    // window behind the axis labels.
    const auto contrast = [](const QColor &a, const QColor &b) {
        return std::abs(a.lightness() - b.lightness());
    };
    const QColor plotArea = graph()->plotBackground();
    const QColor window = graph()->palette().color(QPalette::Window);
    QList<Graph::AxisLook> axes{graph()->timeAxisLook()};
    for (Graph::Trace t : AllTraces)
        axes << graph()->yScaleLook(t);
    for (const Graph::AxisLook &a : axes) {
        for (const QColor &tick : {a.tickColor, a.subTickColor}) {
            QVERIFY2(contrast(tick, plotArea) >= 60, qPrintable(a.label));
            QVERIFY2(contrast(tick, window) >= 60, qPrintable(a.label));
        }
    }
}

QTEST_MAIN(TestGraphPlot)
#include "tst_graphplot.moc"
