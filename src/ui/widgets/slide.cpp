// SPDX-License-Identifier: GPL-3.0-or-later
#include "slide.h"

#include "scale.h"
#include "slidegeometry.h"

#include <QPainter>
#include <QStyleOption>
#include <cmath>

using namespace SlideGeometry;

namespace {
const QColor BarColor(40, 110, 200);
const QColor PeakColor(220, 30, 30);
} // namespace

void PeakHold::record(double value)
{
    if (!std::isfinite(value))
        return;
    if (m_empty) {
        m_min = m_max = value;
        m_empty = false;
    } else if (value >= m_min && value <= m_max) {
        return;
    } else {
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
    }
    emit changed();
}

void PeakHold::reset()
{
    m_empty = true;
    m_min = m_max = 0;
    emit changed();
}

Slide::Slide(Qt::Orientation orientation, QWidget *parent)
    : SliderCore(parent), m_orientation(orientation), m_peak(new PeakHold(this))
{
    connect(m_peak, &PeakHold::changed, this, qOverload<>(&QWidget::update));
    syncOperable();
    QFont f = font();
    f.setPointSizeF(7);
    setFont(f);
}

void Slide::setValue(double value)
{
    m_peak->record(value);
    SliderCore::setValue(value);
}

void Slide::setValueWithoutPeakHold(double value)
{
    SliderCore::setValue(value);
}

void Slide::setScaleLabels(const QList<ScaleLabel> &labels)
{
    m_labels = labels;
    updateGeometry();
    update();
}

void Slide::setSelector(bool selector)
{
    m_selector = selector;
    syncOperable();
    update();
}

void Slide::setInteractive(bool interactive)
{
    m_interactive = interactive;
    syncOperable();
}

void Slide::syncOperable()
{
    setOperable(m_selector || m_interactive);
    setSnap(m_selector ? Snap::WholeNumber : Snap::None);
    setPageSteps(m_selector ? 1 : 10);
}

double Slide::operatorStep() const
{
    return m_selector ? 1.0 : (maximum() - minimum()) / 100.0;
}

QList<Slide::ScaleLabel> Slide::visibleLabels() const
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

QSize Slide::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    if (m_orientation == Qt::Vertical)
        return QSize(fm.horizontalAdvance(QStringLiteral("Cursor 000")) + BarThickness, 200);
    return QSize(300, BarThickness + fm.height() + 2 * Margin + TickLength);
}

QSize Slide::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return m_orientation == Qt::Vertical ? QSize(BarThickness + 8, 3 * fm.height())
                                         : QSize(3 * fm.height(), BarThickness + 4);
}

Layout Slide::layout() const
{
    const QFontMetrics fm = fontMetrics();
    Layout l;
    l.size = size();
    l.orientation = m_orientation;
    l.selector = m_selector;
    l.captionHeight = caption().isEmpty() ? 0 : fm.height() + 2;
    l.fontHeight = fm.height();
    // The end labels of a horizontal scale stay whole inside the widget.
    int widest = fm.horizontalAdvance(QStringLiteral("000"));
    for (double end : {minimum(), maximum()})
        widest = std::max(widest, fm.horizontalAdvance(Scale::labelText(end)));
    l.endRoom = widest / 2 + 1;
    return l;
}

QRectF Slide::track() const
{
    return SlideGeometry::track(layout());
}

bool Slide::grabsAt(const QPointF &) const
{
    return true;
}

std::optional<double> Slide::valueAtPoint(const QPointF &point) const
{
    const QRectF t = track();
    return Scale::valueAt(alongAt(t, m_orientation, point), minimum(), maximum(),
                          trackLength(t, m_orientation));
}

void Slide::paintScale(QPainter &p, const Layout &l, const QRectF &t) const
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

void Slide::paintChannel(QPainter &p, const QRectF &t) const
{
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = t.toRect();
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    p.fillRect(t, m_selector ? palette().color(QPalette::Mid) : QColor(20, 20, 20));
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
}

std::optional<double> Slide::alongTrack(double v, const QRectF &t) const
{
    return Scale::position(v, minimum(), maximum(), trackLength(t, m_orientation));
}

void Slide::paintBar(QPainter &p, const QRectF &t, double along) const
{
    const QRectF filled = bar(t, m_orientation, along);
    const bool vertical = m_orientation == Qt::Vertical;
    QLinearGradient g(filled.topLeft(), vertical ? filled.topRight() : filled.bottomLeft());
    g.setColorAt(0, BarColor.lighter(140));
    g.setColorAt(1, BarColor.darker(120));
    p.fillRect(filled, g);
}

void Slide::paintThumb(QPainter &p, const QRectF &t, double along) const
{
    const QRectF box = thumb(t, m_orientation, along);
    p.setPen(QColor(30, 30, 30));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRect(box);
    p.setPen(QColor(200, 0, 0));
    const QPointF c = box.center();
    if (m_orientation == Qt::Vertical)
        p.drawLine(QPointF(box.left() + 1, c.y()), QPointF(box.right() - 1, c.y()));
    else
        p.drawLine(QPointF(c.x(), box.top() + 1), QPointF(c.x(), box.bottom() - 1));
}

void Slide::paintPeakMarks(QPainter &p, const QRectF &t) const
{
    if (m_peak->isEmpty())
        return;
    p.setPen(QPen(PeakColor, 2));
    for (double v : {m_peak->minimum(), m_peak->maximum()}) {
        if (const auto along = alongTrack(v, t))
            p.drawLine(peakMark(t, m_orientation, *along));
    }
}

void Slide::paintEvent(QPaintEvent *)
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
    const auto along = alongTrack(value(), t);
    if (m_selector && along)
        paintThumb(p, t, *along);
    if (!m_selector) {
        if (along)
            paintBar(p, t, *along);
        paintPeakMarks(p, t);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = t.toRect().adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
