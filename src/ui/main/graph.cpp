// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph.h"

#include <qcustomplot.h>

#include <cmath>
#include <limits>

Graph::Graph(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    m_plot->setObjectName(QStringLiteral("plotArea"));
    setupAxes();

    const QColor lines[3] = {QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255)};
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        m_traces[i] = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        m_traces[i]->setName(QStringLiteral("Plot-%1").arg(i + 1));
        m_traces[i]->setPen(QPen(lines[i], 1.5));
        m_traces[i]->setAdaptiveSampling(true);
    }
    m_plot->axisRect()->setBackground(QColor(20, 20, 20));
    // Traces drawn as one polyline each rather than joined segments: the same
    // lines to the eye, at a fraction of the stroking cost of a 1.5 px pen.
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    setupCursors();

    // The extra Y scales always show the range of the first one, also after
    // the operator pans or zooms.
    connect(m_plot->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &r) {
                m_yScales[1]->setRange(r);
                m_yScales[2]->setRange(r);
            });
    // Any change of the time axis that we did not make is the operator's.
    connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_settingX)
            m_following = false;
    });

    m_plot->axisRect()->setRangeDragAxes(m_plot->xAxis, m_plot->yAxis);
    m_plot->axisRect()->setRangeZoomAxes(m_plot->xAxis, m_plot->yAxis);
    setInteractionMode(Mode::Pan);
    // Cursor drags are taken before the plot sees them; a double-click
    // inside the axes follows the newest again.
    m_plot->installEventFilter(this);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *event) {
        if (m_plot->axisRect()->rect().contains(event->position().toPoint()))
            follow();
    });
    setToolTip(QStringLiteral("Panning or zooming stops the graph following the newest "
                              "10 minutes; double-click the plot to follow again."));
}

Graph::~Graph() = default;

void Graph::resizeEvent(QResizeEvent *)
{
    m_plot->setGeometry(rect());
}

void Graph::setupAxes()
{
    QCPAxis *xAxis = m_plot->xAxis;
    m_yScales = {m_plot->yAxis, m_plot->axisRect()->addAxis(QCPAxis::atRight),
                 m_plot->axisRect()->addAxis(QCPAxis::atRight)};
    m_plot->xAxis2->setVisible(false);
    m_plot->yAxis2->setVisible(false);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    ticker->setDateTimeSpec(Qt::LocalTime);
    xAxis->setTicker(ticker);
    xAxis->setLabel(QStringLiteral("Time"));
    xAxis->setLabelColor(m_plot->palette().color(QPalette::WindowText));

    const struct
    {
        const char *caption;
        QColor color;
    } yScales[3] = {
        {"pH", QColor(0, 128, 0)}, {"Temp", QColor(255, 0, 0)}, {"Volts", QColor(0, 0, 255)}};
    QFont small = m_plot->font();
    small.setPointSizeF(7);
    // Ticks reach into the dark plot area and out over the window's light
    // background; a middle grey reads on both.
    const QPen tickPen(QColor(150, 150, 150), 0);
    const auto style = [&](QCPAxis *a) {
        a->setTickLabelFont(small);
        a->setLabelFont(small);
        a->setPadding(2);
        a->setTickPen(tickPen);
        a->setSubTickPen(tickPen);
        a->grid()->setPen(QPen(QColor(70, 70, 70), 0, Qt::DotLine));
    };
    style(xAxis);
    for (std::size_t i = 0; i < m_yScales.size(); ++i) {
        style(m_yScales[i]);
        m_yScales[i]->setLabel(QString::fromLatin1(yScales[i].caption));
        m_yScales[i]->setLabelColor(yScales[i].color);
        m_yScales[i]->setRange(0, 15);
    }
}

double Graph::toAxisTime(const QDateTime &t)
{
    return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime Graph::fromAxisTime(double x)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(x * 1000)));
}

QCPGraph *Graph::trace(Trace t) const
{
    return m_traces[static_cast<std::size_t>(t)];
}

QCPAxis *Graph::yScale(Trace t) const
{
    return m_yScales[static_cast<std::size_t>(t)];
}

void Graph::setXRange(double lower, double upper)
{
    m_settingX = true;
    m_plot->xAxis->setRange(lower, upper);
    m_settingX = false;
}

namespace {
// The range to show for the ends given; nullopt for ends that are not numbers.
std::optional<QCPRange> drawableRange(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return std::nullopt;
    if (minimum > maximum)
        std::swap(minimum, maximum);
    if (minimum == maximum) {
        minimum -= 0.5;
        maximum += 0.5;
    }
    return QCPRange(minimum, maximum);
}
} // namespace

void Graph::setTimeRange(double minimum, double maximum)
{
    if (const auto r = drawableRange(minimum, maximum)) {
        setXRange(r->lower, r->upper);
        redraw();
    }
}

void Graph::setYRange(double minimum, double maximum)
{
    // The other two scales follow the first (see the constructor).
    if (const auto r = drawableRange(minimum, maximum)) {
        m_plot->yAxis->setRange(*r);
        redraw();
    }
}

namespace {
Graph::Range rangeOf(const QCPAxis *axis)
{
    return {axis->range().lower, axis->range().upper};
}
} // namespace

Graph::Range Graph::timeRange() const
{
    return rangeOf(m_plot->xAxis);
}

Graph::Range Graph::yRange() const
{
    return rangeOf(m_plot->yAxis);
}

Graph::Range Graph::yRange(Trace t) const
{
    return rangeOf(yScale(t));
}

void Graph::addPoint(Trace t, const QDateTime &at, double y)
{
    if (!std::isfinite(y))
        return;
    add(t, at, y);
}

void Graph::addGap(Trace t, const QDateTime &at)
{
    // The plot breaks its line at a point that is no number.
    add(t, at, std::numeric_limits<double>::quiet_NaN());
}

void Graph::add(Trace t, const QDateTime &at, double y)
{
    QCPGraph *g = trace(t);
    const double x = toAxisTime(at);
    g->addData(x, y);
    m_newest = m_hasPoints ? std::max(m_newest, x) : x;
    m_hasPoints = true;
    // A day of points at one a second: anything a whole day older than the
    // newest goes.
    g->data()->removeBefore(std::nextafter(m_newest - HistorySeconds, m_newest));
    if (m_following)
        followNewest();
    redraw();
}

TrendSeries Graph::points(Trace t) const
{
    TrendSeries out;
    const QCPGraphDataContainer &held = *trace(t)->data();
    out.reserve(static_cast<std::size_t>(held.size()));
    for (auto d = held.constBegin(); d != held.constEnd(); ++d)
        out.push_back({d->key, d->value});
    return out;
}

int Graph::pointCount(Trace t) const
{
    return trace(t)->dataCount();
}

void Graph::clearPoints()
{
    for (QCPGraph *g : m_traces)
        g->data()->clear();
    m_hasPoints = false;
    redraw();
}

void Graph::followNewest()
{
    if (m_hasPoints)
        setXRange(m_newest - FollowSeconds, m_newest);
}

void Graph::follow()
{
    m_following = true;
    followNewest();
    redraw();
}

void Graph::setInteractionMode(Mode mode)
{
    m_mode = mode;
    switch (mode) {
    case Mode::Pan:
        m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        m_plot->setSelectionRectMode(QCP::srmNone);
        break;
    case Mode::Zoom:
        m_plot->setInteractions(QCP::iRangeZoom);
        m_plot->setSelectionRectMode(QCP::srmZoom);
        break;
    case Mode::DragCursors: // cursors are dragged by hand, see the mouse handlers
        m_plot->setInteractions(QCP::iNone);
        m_plot->setSelectionRectMode(QCP::srmNone);
        break;
    }
}

void Graph::redraw()
{
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void Graph::redrawNow()
{
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

void Graph::render(QCPPainter &painter, QSize size)
{
    m_plot->toPainter(&painter, size.width(), size.height());
}
