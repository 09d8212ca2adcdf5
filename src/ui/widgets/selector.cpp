// SPDX-License-Identifier: GPL-3.0-or-later
#include "selector.h"

#include "slidegeometry.h"

#include <QPainter>

Selector::Selector(Qt::Orientation orientation, QWidget *parent)
    : LinearSlider(Face::Pointer, orientation, parent)
{
    setSnap(Snap::WholeNumber);
    setPageSteps(1);
}

void Selector::paintValue(QPainter &p, const QRectF &t) const
{
    const auto along = alongTrack(value(), t);
    if (!along)
        return;
    const QRectF box = SlideGeometry::thumb(t, orientation(), *along);
    p.setPen(QColor(30, 30, 30));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRect(box);
    p.setPen(QColor(200, 0, 0));
    const QPointF c = box.center();
    if (orientation() == Qt::Vertical)
        p.drawLine(QPointF(box.left() + 1, c.y()), QPointF(box.right() - 1, c.y()));
    else
        p.drawLine(QPointF(c.x(), box.top() + 1), QPointF(c.x(), box.bottom() - 1));
}
