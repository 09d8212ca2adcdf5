// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph.h"

#include <cmath>

namespace {
constexpr int GrabDistance = 6; // pixels from a cursor line that pick it up
const QColor CursorColors[2] = {QColor(90, 90, 90), QColor(200, 0, 200)};
} // namespace

Graph::Graph(QWidget *parent) : QCustomPlot(parent)
{
    m_axes[0] = xAxis;
    m_axes[1] = yAxis;
    m_axes[2] = axisRect()->addAxis(QCPAxis::atRight);
    m_axes[3] = axisRect()->addAxis(QCPAxis::atRight);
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
    } yAxes[3] = {
        {"pH", QColor(0, 128, 0)}, {"Temp", QColor(255, 0, 0)}, {"Volts", QColor(0, 0, 255)}};
    QFont small = font();
    small.setPointSizeF(7);
    for (int i = 0; i < 4; ++i) {
        m_axes[i]->setTickLabelFont(small);
        m_axes[i]->setLabelFont(small);
        m_axes[i]->setPadding(2);
    }
    for (int i = 0; i < 3; ++i) {
        m_axes[i + 1]->setLabel(QString::fromLatin1(yAxes[i].caption));
        m_axes[i + 1]->setLabelColor(yAxes[i].color);
        m_axes[i + 1]->setRange(0, 15);
    }

    const QColor lines[3] = {QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        m_plots[i] = addGraph(xAxis, yAxis);
        m_plots[i]->setName(QStringLiteral("Plot-%1").arg(i + 1));
        m_plots[i]->setPen(QPen(lines[i], 1.5));
        m_plots[i]->setAdaptiveSampling(true);
    }
    axisRect()->setBackground(QColor(20, 20, 20));
    for (QCPAxis *a : m_axes)
        a->grid()->setPen(QPen(QColor(70, 70, 70), 0, Qt::DotLine));

    for (int i = 0; i < 2; ++i) {
        Cursor &c = m_cursors[i];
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
                m_axes[2]->setRange(r);
                m_axes[3]->setRange(r);
            });
    // Any change of the time axis that we did not make is the operator's.
    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_settingX)
            m_following = false;
    });

    axisRect()->setRangeDragAxes(xAxis, yAxis);
    axisRect()->setRangeZoomAxes(xAxis, yAxis);
    setInteractionMode(Pan);
    setToolTip(QStringLiteral("Panning or zooming stops the graph following the newest "
                              "10 minutes; double-click the plot to follow again."));
}

double Graph::toAxisTime(const QDateTime &t)
{
    return t.toMSecsSinceEpoch() / 1000.0;
}

QDateTime Graph::fromAxisTime(double x)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(x * 1000)));
}

QCPAxis *Graph::axis(int index) const
{
    return index >= 1 && index <= 4 ? m_axes[index - 1] : nullptr;
}

QCPGraph *Graph::plot(int index) const
{
    return index >= 1 && index <= 3 ? m_plots[index - 1] : nullptr;
}

void Graph::setXRange(double lower, double upper)
{
    m_settingX = true;
    xAxis->setRange(lower, upper);
    m_settingX = false;
}

void Graph::setAxisRange(int index, double minimum, double maximum)
{
    QCPAxis *a = axis(index);
    if (!a || !std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    if (minimum > maximum)
        std::swap(minimum, maximum);
    if (minimum == maximum) {
        minimum -= 0.5;
        maximum += 0.5;
    }
    if (a == xAxis)
        setXRange(minimum, maximum);
    else
        a->setRange(minimum, maximum);
}

double Graph::axisMinimum(int index) const
{
    const QCPAxis *a = axis(index);
    return a ? a->range().lower : 0;
}

double Graph::axisMaximum(int index) const
{
    const QCPAxis *a = axis(index);
    return a ? a->range().upper : 0;
}

void Graph::addPoint(int plotIndex, const QDateTime &at, double y)
{
    QCPGraph *g = plot(plotIndex);
    if (!g || !std::isfinite(y))
        return;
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

void Graph::setInteractionMode(int mode)
{
    m_mode = mode;
    switch (mode) {
    case Pan:
        setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        setSelectionRectMode(QCP::srmNone);
        break;
    case Zoom:
        setInteractions(QCP::iRangeZoom);
        setSelectionRectMode(QCP::srmZoom);
        break;
    default: // cursors are dragged by hand, see the mouse handlers
        setInteractions(QCP::iNone);
        setSelectionRectMode(QCP::srmNone);
        break;
    }
}

void Graph::placeCursor(int index)
{
    Cursor &c = m_cursors[index - 1];
    c.vertical->point1->setCoords(c.x, 0);
    c.vertical->point2->setCoords(c.x, 1);
    c.horizontal->point1->setCoords(0, c.y);
    c.horizontal->point2->setCoords(1, c.y);
    replot(rpQueuedReplot);
}

void Graph::setCursorPosition(int index, double x, double y)
{
    if (index < 1 || index > 2)
        return;
    Cursor &c = m_cursors[index - 1];
    c.x = x;
    c.y = y;
    placeCursor(index);
    emit cursorChange(index, x, y, false);
}

double Graph::cursorX(int index) const
{
    return index >= 1 && index <= 2 ? m_cursors[index - 1].x : 0;
}

double Graph::cursorY(int index) const
{
    return index >= 1 && index <= 2 ? m_cursors[index - 1].y : 0;
}

void Graph::setCursorVisible(int index, bool shown)
{
    if (index < 1 || index > 2)
        return;
    m_cursors[index - 1].vertical->setVisible(shown);
    m_cursors[index - 1].horizontal->setVisible(shown);
    replot(rpQueuedReplot);
}

bool Graph::isCursorVisible(int index) const
{
    return index >= 1 && index <= 2 && m_cursors[index - 1].vertical->visible();
}

void Graph::mousePressEvent(QMouseEvent *event)
{
    m_dragCursor = 0;
    if (m_mode == DragCursors && event->button() == Qt::LeftButton) {
        const QPointF p = event->position();
        double best = GrabDistance + 1;
        for (int i = 2; i >= 1; --i) { // the second cursor lies on top
            if (!isCursorVisible(i))
                continue;
            const double dx = std::abs(xAxis->coordToPixel(cursorX(i)) - p.x());
            const double dy = std::abs(yAxis->coordToPixel(cursorY(i)) - p.y());
            const double d = std::min(dx, dy);
            if (d <= GrabDistance && d < best) {
                best = d;
                m_dragCursor = i;
                m_dragX = dx <= GrabDistance;
                m_dragY = dy <= GrabDistance;
            }
        }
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
        Cursor &c = m_cursors[m_dragCursor - 1];
        const QPointF p = event->position();
        if (m_dragX)
            c.x = xAxis->pixelToCoord(p.x());
        if (m_dragY)
            c.y = yAxis->pixelToCoord(p.y());
        placeCursor(m_dragCursor);
        emit cursorChange(m_dragCursor, c.x, c.y, true);
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
}

void Graph::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragCursor) {
        m_dragCursor = 0;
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
