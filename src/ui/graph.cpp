// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph.h"

#include <cmath>

namespace {
constexpr double GrabDistance = 6; // pixels from a cursor line that pick it up
const QColor CursorColors[2] = {QColor(90, 90, 90), QColor(200, 0, 200)};
} // namespace

Graph::Graph(QWidget *parent) : QCustomPlot(parent)
{
    setupAxes();

    const QColor lines[3] = {QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255)};
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        m_traces[i] = addGraph(xAxis, yAxis);
        m_traces[i]->setName(QStringLiteral("Plot-%1").arg(i + 1));
        m_traces[i]->setPen(QPen(lines[i], 1.5));
        m_traces[i]->setAdaptiveSampling(true);
    }
    axisRect()->setBackground(QColor(20, 20, 20));
    // Traces drawn as one polyline each rather than joined segments: the same
    // lines to the eye, at a fraction of the stroking cost of a 1.5 px pen.
    setPlottingHint(QCP::phFastPolylines, true);

    for (std::size_t i = 0; i < m_cursors.size(); ++i) {
        CursorLines &c = m_cursors[i];
        c.vertical = new QCPItemStraightLine(this);
        c.horizontal = new QCPItemStraightLine(this);
        for (QCPItemStraightLine *line : {c.vertical, c.horizontal}) {
            line->setPen(QPen(CursorColors[i].lighter(i == 0 ? 250 : 100), 1, Qt::DashLine));
            line->setSelectable(false);
            line->setVisible(false);
        }
    }

    // The extra Y scales always show the range of the first one, also after
    // the operator pans or zooms.
    connect(yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &r) {
                m_yScales[1]->setRange(r);
                m_yScales[2]->setRange(r);
            });
    // Any change of the time axis that we did not make is the operator's.
    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_settingX)
            m_following = false;
    });

    axisRect()->setRangeDragAxes(xAxis, yAxis);
    axisRect()->setRangeZoomAxes(xAxis, yAxis);
    setInteractionMode(Mode::Pan);
    setToolTip(QStringLiteral("Panning or zooming stops the graph following the newest "
                              "10 minutes; double-click the plot to follow again."));
}

void Graph::setupAxes()
{
    m_yScales = {yAxis, axisRect()->addAxis(QCPAxis::atRight),
                 axisRect()->addAxis(QCPAxis::atRight)};
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    ticker->setDateTimeSpec(Qt::LocalTime);
    xAxis->setTicker(ticker);
    xAxis->setLabel(QStringLiteral("Time"));
    xAxis->setLabelColor(palette().color(QPalette::WindowText));

    const struct
    {
        const char *caption;
        QColor color;
    } yScales[3] = {
        {"pH", QColor(0, 128, 0)}, {"Temp", QColor(255, 0, 0)}, {"Volts", QColor(0, 0, 255)}};
    QFont small = font();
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
    xAxis->setRange(lower, upper);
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
    if (const auto r = drawableRange(minimum, maximum))
        setXRange(r->lower, r->upper);
}

void Graph::setYRange(double minimum, double maximum)
{
    // The other two scales follow the first (see the constructor).
    if (const auto r = drawableRange(minimum, maximum))
        yAxis->setRange(*r);
}

void Graph::addPoint(Trace t, const QDateTime &at, double y)
{
    if (!std::isfinite(y))
        return;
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
    replot(rpQueuedReplot);
}

void Graph::setInteractionMode(Mode mode)
{
    m_mode = mode;
    switch (mode) {
    case Mode::Pan:
        setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        setSelectionRectMode(QCP::srmNone);
        break;
    case Mode::Zoom:
        setInteractions(QCP::iRangeZoom);
        setSelectionRectMode(QCP::srmZoom);
        break;
    case Mode::DragCursors: // cursors are dragged by hand, see the mouse handlers
        setInteractions(QCP::iNone);
        setSelectionRectMode(QCP::srmNone);
        break;
    }
}

void Graph::placeCursor(Cursor which)
{
    CursorLines &c = cursor(which);
    c.vertical->point1->setCoords(c.x, 0);
    c.vertical->point2->setCoords(c.x, 1);
    c.horizontal->point1->setCoords(0, c.y);
    c.horizontal->point2->setCoords(1, c.y);
    replot(rpQueuedReplot);
}

void Graph::setCursorPosition(Cursor which, double x, double y)
{
    CursorLines &c = cursor(which);
    c.x = x;
    c.y = y;
    placeCursor(which);
    emit cursorChange(which, x, y, false);
}

void Graph::setCursorVisible(Cursor which, bool shown)
{
    CursorLines &c = cursor(which);
    c.vertical->setVisible(shown);
    c.horizontal->setVisible(shown);
    // A cursor marks a moment; the axis sliding on under it would carry it
    // out of view.
    if (shown)
        m_following = false;
    replot(rpQueuedReplot);
}

bool Graph::isCursorVisible(Cursor which) const
{
    return cursor(which).vertical->visible();
}

std::optional<Graph::Cursor> Graph::cursorNear(const QPointF &p)
{
    std::optional<Cursor> found;
    double best = GrabDistance + 1;
    for (Cursor which : {Cursor::Second, Cursor::First}) { // the second cursor lies on top
        if (!isCursorVisible(which))
            continue;
        const double dx = std::abs(xAxis->coordToPixel(cursorX(which)) - p.x());
        const double dy = std::abs(yAxis->coordToPixel(cursorY(which)) - p.y());
        const double d = std::min(dx, dy);
        if (d <= GrabDistance && d < best) {
            best = d;
            found = which;
            m_dragX = dx <= GrabDistance;
            m_dragY = dy <= GrabDistance;
        }
    }
    return found;
}

void Graph::mousePressEvent(QMouseEvent *event)
{
    m_dragCursor.reset();
    if (m_mode == Mode::DragCursors && event->button() == Qt::LeftButton) {
        m_dragCursor = cursorNear(event->position());
        if (m_dragCursor) {
            event->accept();
            return;
        }
    }
    QCustomPlot::mousePressEvent(event);
}

void Graph::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragCursor) {
        CursorLines &c = cursor(*m_dragCursor);
        const QPointF p = event->position();
        if (m_dragX)
            c.x = xAxis->pixelToCoord(p.x());
        if (m_dragY)
            c.y = yAxis->pixelToCoord(p.y());
        placeCursor(*m_dragCursor);
        emit cursorChange(*m_dragCursor, c.x, c.y, true);
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
}

void Graph::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragCursor) {
        m_dragCursor.reset();
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

void Graph::mouseDoubleClickEvent(QMouseEvent *event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    if (axisRect()->rect().contains(event->position().toPoint()))
        follow();
}
