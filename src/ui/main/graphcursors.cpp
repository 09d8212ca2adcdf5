// SPDX-License-Identifier: GPL-3.0-or-later
// The trend graph's two cursors: their lines, where they stand, and the
// operator dragging them.
#include "graph.h"

#include <qcustomplot.h>

#include <cmath>

namespace {
// Keeps each cursor as a stored position plus two lines, and lets the operator drag it with the
// left button. Mouse events reach eventFilter before the plot: a press picks a cursor and notes
// which of its lines were grabbed, moves change only those coordinates, and the release ends the
// drag. Program moves and drags both store the position, place the lines and then emit
// cursorChange. Heights are in units of the first Y scale.
constexpr double GrabDistance = 6; // pixels from a cursor line that pick it up
const QColor CursorColors[2] = {QColor(90, 90, 90), QColor(200, 0, 200)};
} // namespace

void Graph::setupCursors()
{
    for (std::size_t i = 0; i < m_cursors.size(); ++i) {
        CursorLines &c = m_cursors[i];
        c.vertical = new QCPItemStraightLine(m_plot);
        c.horizontal = new QCPItemStraightLine(m_plot);
        for (QCPItemStraightLine *line : {c.vertical, c.horizontal}) {
            // A factor of 100 leaves a colour as it is; 250 raises the first cursor's grey from 90
            // to 225, which shows against the dark plot area.
            line->setPen(QPen(CursorColors[i].lighter(i == 0 ? 250 : 100), 1, Qt::DashLine));
            line->setSelectable(false);
            line->setVisible(false);
        }
    }
}

void Graph::placeCursor(Cursor which)
{
    CursorLines &c = cursor(which);
    // A straight line runs endlessly through its two points, so the 0 and 1 give only its
    // direction, whatever range is shown.
    c.vertical->point1->setCoords(c.x, 0);
    c.vertical->point2->setCoords(c.x, 1);
    c.horizontal->point1->setCoords(0, c.y);
    c.horizontal->point2->setCoords(1, c.y);
    redraw();
}

void Graph::setCursorPosition(Cursor which, double x, double y)
{
    CursorLines &c = cursor(which);
    c.x = x;
    c.y = y;
    placeCursor(which);
    // Emitted last, so a receiver that asks for cursorX gets the new position.
    emit cursorChange(which, y);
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
    redraw();
}

bool Graph::isCursorVisible(Cursor which) const
{
    // Both lines are shown and hidden together, so one answers for the pair.
    return cursor(which).vertical->visible();
}

std::optional<Graph::Cursor> Graph::cursorNear(const QPointF &p)
{
    std::optional<Cursor> found;
    double best = GrabDistance + 1;
    for (Cursor which : {Cursor::Second, Cursor::First}) { // the second cursor lies on top
        if (!isCursorVisible(which))
            continue;
        const QPointF at = pixelAt(cursorX(which), cursorY(which));
        const double dx = std::abs(at.x() - p.x());
        const double dy = std::abs(at.y() - p.y());
        const double d = std::min(dx, dy);
        // The strict comparison leaves a tie with the second cursor, tried first; the first wins
        // only when nearer, say 2 pixels against 3.
        if (d <= GrabDistance && d < best) {
            best = d;
            found = which;
            // With dx 2 and dy 40 only the time will move; near the crossing both lines are within
            // reach and both coordinates follow the mouse.
            m_dragX = dx <= GrabDistance;
            m_dragY = dy <= GrabDistance;
        }
    }
    return found;
}

bool Graph::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_plot)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // True keeps the event from the plot; false lets the plot handle it as usual.
        return mousePress(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return mouseMove(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return mouseRelease();
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool Graph::mousePress(QMouseEvent *event)
{
    // Each press starts afresh, so a drag whose release never arrived cannot carry on.
    m_dragCursor.reset();
    if (m_mode == Mode::DragCursors && event->button() == Qt::LeftButton)
        m_dragCursor = cursorNear(event->position());
    return m_dragCursor.has_value();
}

bool Graph::mouseMove(QMouseEvent *event)
{
    if (!m_dragCursor)
        return false;
    CursorLines &c = cursor(*m_dragCursor);
    const QPointF p = event->position();
    if (m_dragX)
        c.x = m_plot->xAxis->pixelToCoord(p.x());
    if (m_dragY)
        c.y = m_plot->yAxis->pixelToCoord(p.y());
    placeCursor(*m_dragCursor);
    emit cursorChange(*m_dragCursor, c.y);
    return true;
}

bool Graph::mouseRelease()
{
    if (!m_dragCursor)
        return false;
    m_dragCursor.reset();
    return true;
}

Graph::AxisLook Graph::timeAxisLook() const
{
    const QCPAxis *a = m_plot->xAxis;
    return {a->label(), a->labelColor(), a->tickPen().color(), a->subTickPen().color()};
}

Graph::AxisLook Graph::yScaleLook(Trace t) const
{
    const QCPAxis *a = yScale(t);
    return {a->label(), a->labelColor(), a->tickPen().color(), a->subTickPen().color()};
}

QColor Graph::traceColor(Trace t) const
{
    return trace(t)->pen().color();
}

QColor Graph::plotBackground() const
{
    return m_plot->axisRect()->backgroundBrush().color();
}

QRect Graph::plotRect() const
{
    return m_plot->axisRect()->rect();
}

QPointF Graph::pixelAt(double x, double y) const
{
    // The plot fills the graph from its top left corner, so its pixels are also the graph's own.
    return {m_plot->xAxis->coordToPixel(x), m_plot->yAxis->coordToPixel(y)};
}
