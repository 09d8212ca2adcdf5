// SPDX-License-Identifier: GPL-3.0-or-later
#include "linearslider.h"

#include "scale.h"
#include "slidegeometry.h"

#include <QPainter>
#include <QStyleOption>

using namespace SlideGeometry;

LinearSlider::LinearSlider(Face face, Qt::Orientation orientation, QWidget *parent)
    : SliderCore(parent), m_face(face), m_orientation(orientation)
{
    QFont f = font();
    f.setPointSizeF(7);
    setFont(f);
}

void LinearSlider::setScaleLabels(const QList<ScaleLabel> &labels)
{
    if (labels == m_labels)
        return;
    m_labels = labels;
    updateGeometry();
    update();
}

QList<LinearSlider::ScaleLabel> LinearSlider::visibleLabels() const
{
    QList<ScaleLabel> labels;
    if (!m_labels.isEmpty()) {
        for (const ScaleLabel &l : m_labels)
            if (l.value >= minimum() && l.value <= maximum())
                labels.append(l);
        return labels;
    }
    const QFontMetrics fm = fontMetrics();
    const bool vertical = m_orientation == Qt::Vertical;
    const double spacing = vertical ? fm.height() * 1.6 : fm.horizontalAdvance("00000") * 1.4;
    for (double v :
         Scale::ticks(minimum(), maximum(), trackLength(track(), m_orientation), spacing))
        labels.append({v, Scale::labelText(v)});
    return labels;
}

QSize LinearSlider::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    if (m_orientation == Qt::Vertical)
        return QSize(fm.horizontalAdvance(QStringLiteral("Cursor 000")) + BarThickness, 200);
    return QSize(300, BarThickness + fm.height() + 2 * Margin + TickLength);
}

QSize LinearSlider::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return m_orientation == Qt::Vertical ? QSize(BarThickness + 8, 3 * fm.height())
                                         : QSize(3 * fm.height(), BarThickness + 4);
}

Layout LinearSlider::layout() const
{
    const QFontMetrics fm = fontMetrics();
    Layout l;
    l.size = size();
    l.orientation = m_orientation;
    l.selector = m_face == Face::Pointer;
    l.captionHeight = caption().isEmpty() ? 0 : fm.height() + 2;
    l.fontHeight = fm.height();
    // The end labels of a horizontal scale stay whole inside the widget.
    int widest = fm.horizontalAdvance(QStringLiteral("000"));
    for (double end : {minimum(), maximum()})
        widest = std::max(widest, fm.horizontalAdvance(Scale::labelText(end)));
    l.endRoom = widest / 2 + 1;
    return l;
}

QRectF LinearSlider::track() const
{
    return SlideGeometry::track(layout());
}

bool LinearSlider::grabsAt(const QPointF &) const
{
    return true;
}

std::optional<double> LinearSlider::valueAtPoint(const QPointF &point) const
{
    const QRectF t = track();
    return Scale::valueAt(alongAt(t, m_orientation, point), minimum(), maximum(),
                          trackLength(t, m_orientation));
}

std::optional<double> LinearSlider::alongTrack(double v, const QRectF &t) const
{
    return Scale::position(v, minimum(), maximum(), trackLength(t, m_orientation));
}

void LinearSlider::paintScale(QPainter &p, const Layout &l, const QRectF &t) const
{
    const QFontMetrics fm = fontMetrics();
    for (const ScaleLabel &label : visibleLabels()) {
        const auto along = alongTrack(label.value, t);
        if (!along)
            continue;
        const TickPlace place = tickPlace(l, t, *along, fm.horizontalAdvance(label.text));
        p.drawLine(place.tick);
        p.drawText(place.label, static_cast<int>(place.alignment), label.text);
    }
}

void LinearSlider::paintChannel(QPainter &p, const QRectF &t) const
{
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = t.toRect();
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    p.fillRect(t, m_face == Face::Pointer ? palette().color(QPalette::Mid) : QColor(20, 20, 20));
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
}

void LinearSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);

    const Layout l = layout();
    const QRectF t = SlideGeometry::track(l);
    p.setPen(palette().color(QPalette::WindowText));
    if (!caption().isEmpty())
        p.drawText(QRect(0, 0, width(), l.captionHeight), Qt::AlignHCenter | Qt::AlignTop,
                   caption());
    paintScale(p, l, t);
    paintChannel(p, t);
    paintValue(p, t);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = t.toRect().adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
