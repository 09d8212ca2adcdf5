// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyplot.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>

// Draws the slope and offset of calibrations over time on a left and a right axis, with the
// projected lines and the limits they approach. The constructor adds eight graphs in a fixed
// order, and the other methods find them by index: 0 and 1 hold the calibrations, 2 to 7 the
// projection. A call to setPoints fills the first two, has showProjection fill or empty the rest,
// then fits the axes around everything and repaints. Time on the x axis is in seconds since the
// epoch throughout.
HistoryPlot::HistoryPlot(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    setObjectName(QStringLiteral("pltHistory"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd"));
    ticker->setDateTimeSpec(Qt::LocalTime);
    m_plot->xAxis->setTicker(ticker);
    m_plot->yAxis->setLabel(QStringLiteral("Slope %"));
    // QCustomPlot hides the right axis until it is asked for.
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setLabel(QStringLiteral("Offset mV"));
    const QPen slopePen(QColor(0x1f, 0x5f, 0xbf), 1);
    const QPen offsetPen(QColor(0xbf, 0x5f, 0x1f), 1);
    // The order of these pairs makes the slope graph 0 and the offset graph 1.
    for (auto [axis, pen] : {std::pair{m_plot->yAxis, slopePen}, {m_plot->yAxis2, offsetPen}}) {
        QCPGraph *g = m_plot->addGraph(m_plot->xAxis, axis);
        g->setPen(pen);
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
        axis->setLabelColor(pen.color());
    }
    m_plot->graph(0)->setName(QStringLiteral("Slope %"));
    m_plot->graph(1)->setName(QStringLiteral("Offset mV"));
    // The projections, dashed, and the limits they head for, dotted: graphs
    // 2 to 7 after the two of the calibrations.
    const QColor warn(0xb3, 0x59, 0x00), fail(0xb0, 0x00, 0x20);
    // The place in this table decides the graph's index, the first entry being graph 2, so a new
    // entry belongs at the end and the loop in showProjection must then clear it too.
    const struct
    {
        QCPAxis *axis;
        QPen pen;
        const char *name;
    } extra[] = {{m_plot->yAxis, QPen(slopePen.color(), 1, Qt::DashLine), "Slope projected"},
                 {m_plot->yAxis2, QPen(offsetPen.color(), 1, Qt::DashLine), "Offset projected"},
                 {m_plot->yAxis, QPen(warn, 1, Qt::DotLine), "Slope warning limit"},
                 {m_plot->yAxis, QPen(fail, 1, Qt::DotLine), "Slope failure limit"},
                 {m_plot->yAxis2, QPen(warn, 1, Qt::DashDotLine), "Offset warning limit"},
                 {m_plot->yAxis2, QPen(fail, 1, Qt::DashDotLine), "Offset failure limit"}};
    for (const auto &e : extra) {
        QCPGraph *g = m_plot->addGraph(m_plot->xAxis, e.axis);
        g->setPen(e.pen);
        g->setName(QString::fromLatin1(e.name));
    }
}

// Fills graphs without repainting; setPoints does that afterwards.
void HistoryPlot::showProjection(const std::optional<ElectrodeLife> &life,
                                 const ElectrodeLimits &limits)
{
    // Emptied before the early return, so that no line of the electrode shown before stays behind.
    for (int g = 2; g < 8; ++g)
        m_plot->graph(g)->data()->clear();
    if (!life)
        return;
    const auto seconds = [](const QDateTime &t) {
        return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0;
    };
    const double first = seconds(life->first);
    const double last = seconds(life->last);
    const double span = last - first;
    // On to the dates the lines reach the limits, as far as four times the
    // span the calibrations cover.
    double end = last + span / 4;
    // With calibrations from day 0 to day 100, end starts at day 125. A limit reached on day 300
    // moves it there, and one reached on day 900 only to day 500.
    for (const auto &at :
         {life->slope.warnAt, life->slope.failAt, life->offset.warnAt, life->offset.failAt})
        if (at)
            end = std::max(end, std::min(seconds(*at), last + 4 * span));
    const auto draw = [&](int graph, const LifeLine &line) {
        if (line.confidence == LifeConfidence::None)
            return;
        // The rate is per day but x is in seconds. From 99.0 at -0.02 a day, a line of 125 days
        // ends at 96.5.
        const double days = (end - first) / 86400.0;
        m_plot->graph(graph)->setData({first, end},
                                      {line.atFirst, line.atFirst + line.perDay * days}, true);
    };
    draw(2, life->slope);
    draw(3, life->offset);
    const auto limitAt = [&](int graph, double value) {
        m_plot->graph(graph)->setData({first, end}, {value, value}, true);
    };
    // The slope falls to its warning and failure, or rises to its failure.
    if (life->slope.perDay < 0) {
        limitAt(4, limits.slopeLowPercent);
        limitAt(5, limits.slopeWarnLowPercent);
    } else if (life->slope.perDay > 0) {
        limitAt(5, limits.slopeHighPercent);
    }
    if (life->offset.perDay != 0) {
        // One magnitude serves both directions: a falling offset gets its limits below zero, a
        // rising one above.
        const double side = life->offset.perDay < 0 ? -1 : 1;
        limitAt(6, side * limits.offsetWarnMv);
        limitAt(7, side * limits.offsetFailMv);
    }
}

void HistoryPlot::setPoints(const QList<Point> &points, const std::optional<ElectrodeLife> &life,
                            const ElectrodeLimits &limits)
{
    QVector<double> t, slope, offset;
    t.reserve(points.size());
    slope.reserve(points.size());
    offset.reserve(points.size());
    for (const Point &p : points) {
        t.append(static_cast<double>(p.time.toMSecsSinceEpoch()) / 1000.0);
        slope.append(p.slopePercent);
        offset.append(p.offsetMv);
    }
    // The true promises QCustomPlot sorted keys, so the points must come in time order.
    m_plot->graph(0)->setData(t, slope, true);
    m_plot->graph(1)->setData(t, offset, true);
    // Before the rescaling, so that the projection and its limits are in view too.
    showProjection(life, limits);
    m_plot->rescaleAxes();
    // A single calibration, or all on one day, still gets a day either side;
    // the first and the last are never on the frame.
    const QCPRange x = m_plot->xAxis->range();
    // A range of 100 days gets 55 either side of its centre, five more than it needs at each end.
    const double half = std::max(86400.0, x.size() * 0.55);
    m_plot->xAxis->setRange(x.center() - half, x.center() + half);
    // The time of day too while the span is short enough for ticks within a day.
    auto ticker = qSharedPointerCast<QCPAxisTickerDateTime>(m_plot->xAxis->ticker());
    ticker->setDateTimeFormat(2 * half < 7 * 86400.0 ? QStringLiteral("yyyy-MM-dd\nHH:mm")
                                                     : QStringLiteral("yyyy-MM-dd"));
    for (QCPAxis *axis : {m_plot->yAxis, m_plot->yAxis2}) {
        const QCPRange y = axis->range();
        // Slopes from 98 to 99 would get a tenth of a percent; the floor of one unit shows 97 to
        // 100.
        const double pad = std::max(1.0, y.size() * 0.1);
        axis->setRange(y.lower - pad, y.upper + pad);
    }
    m_plot->replot();
}

QSize HistoryPlot::sizeHint() const
{
    const int line = fontMetrics().height();
    return {40 * line, 12 * line};
}
