// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyplot.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>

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
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setLabel(QStringLiteral("Offset mV"));
    const QPen slopePen(QColor(0x1f, 0x5f, 0xbf), 1);
    const QPen offsetPen(QColor(0xbf, 0x5f, 0x1f), 1);
    for (auto [axis, pen] : {std::pair{m_plot->yAxis, slopePen}, {m_plot->yAxis2, offsetPen}}) {
        QCPGraph *g = m_plot->addGraph(m_plot->xAxis, axis);
        g->setPen(pen);
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
        axis->setLabelColor(pen.color());
    }
    m_plot->graph(0)->setName(QStringLiteral("Slope %"));
    m_plot->graph(1)->setName(QStringLiteral("Offset mV"));
}

void HistoryPlot::setPoints(const QList<Point> &points)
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
    m_plot->graph(0)->setData(t, slope, true);
    m_plot->graph(1)->setData(t, offset, true);
    m_plot->rescaleAxes();
    // A single calibration, or all on one day, still gets a day either side;
    // the first and the last are never on the frame.
    const QCPRange x = m_plot->xAxis->range();
    const double half = std::max(86400.0, x.size() * 0.55);
    m_plot->xAxis->setRange(x.center() - half, x.center() + half);
    // The time of day too while the span is short enough for ticks within a day.
    auto ticker = qSharedPointerCast<QCPAxisTickerDateTime>(m_plot->xAxis->ticker());
    ticker->setDateTimeFormat(2 * half < 7 * 86400.0 ? QStringLiteral("yyyy-MM-dd\nHH:mm")
                                                     : QStringLiteral("yyyy-MM-dd"));
    for (QCPAxis *axis : {m_plot->yAxis, m_plot->yAxis2}) {
        const QCPRange y = axis->range();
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
