// SPDX-License-Identifier: GPL-3.0-or-later
#include "slidegeometry.h"

#include <algorithm>

namespace SlideGeometry {

QRectF track(const Layout &l)
{
    if (l.orientation == Qt::Vertical) {
        const int half = l.fontHeight / 2 + 1; // room for the end labels
        const int top = l.captionHeight + half + Margin;
        const int bottom = l.size.height() - half - Margin;
        const int left = l.selector ? Margin + 2 : l.size.width() - BarThickness - Margin;
        return QRectF(left, top, BarThickness, std::max(1, bottom - top));
    }
    const int left = Margin + l.endRoom;
    const int right = l.size.width() - Margin - l.endRoom;
    return QRectF(left, Margin + l.captionHeight, std::max(1, right - left), BarThickness);
}

double trackLength(const QRectF &t, Qt::Orientation o)
{
    return o == Qt::Vertical ? t.height() : t.width();
}

QPointF pointAt(const QRectF &t, Qt::Orientation o, double along)
{
    if (o == Qt::Vertical)
        return QPointF(t.center().x(), t.bottom() - along);
    return QPointF(t.left() + along, t.center().y());
}

double alongAt(const QRectF &t, Qt::Orientation o, const QPointF &point)
{
    return o == Qt::Vertical ? t.bottom() - point.y() : point.x() - t.left();
}

QRectF bar(const QRectF &t, Qt::Orientation o, double along)
{
    const QRectF inner = t.adjusted(2, 2, -2, -2);
    QRectF filled = inner;
    if (o == Qt::Vertical)
        filled.setTop(inner.bottom() - along * inner.height() / t.height());
    else
        filled.setWidth(along * inner.width() / t.width());
    return filled;
}

QRectF thumb(const QRectF &t, Qt::Orientation o, double along)
{
    const QPointF c = pointAt(t, o, along);
    return o == Qt::Vertical ? QRectF(t.left() - 3, c.y() - 4, t.width() + 6, 8)
                             : QRectF(c.x() - 4, t.top() - 3, 8, t.height() + 6);
}

QLineF peakMark(const QRectF &t, Qt::Orientation o, double along)
{
    const QPointF c = pointAt(t, o, along);
    return o == Qt::Vertical ? QLineF(t.left() + 1, c.y(), t.right() - 1, c.y())
                             : QLineF(c.x(), t.top() + 1, c.x(), t.bottom() - 1);
}

TickPlace tickPlace(const Layout &l, const QRectF &t, double along, double textWidth)
{
    const QPointF at = pointAt(t, l.orientation, along);
    const double fh = l.fontHeight;
    if (l.orientation == Qt::Horizontal) {
        const double y = t.bottom() + 2;
        return {QLineF(at.x(), y, at.x(), y + TickLength),
                QRectF(at.x() - textWidth / 2 - 1, y + TickLength, textWidth + 2, fh),
                Qt::AlignCenter};
    }
    if (l.selector) {
        const double x = t.right() + 2;
        return {
            QLineF(x, at.y(), x + TickLength, at.y()),
            QRectF(x + TickLength + 2, at.y() - fh / 2, l.size.width() - x - TickLength - 2, fh),
            Qt::AlignLeft | Qt::AlignVCenter};
    }
    const double x = t.left() - 3;
    return {QLineF(x, at.y(), x - TickLength, at.y()),
            QRectF(0, at.y() - fh / 2, x - TickLength - 2, fh), Qt::AlignRight | Qt::AlignVCenter};
}

} // namespace SlideGeometry
