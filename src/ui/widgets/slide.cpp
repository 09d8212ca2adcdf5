// SPDX-License-Identifier: GPL-3.0-or-later
#include "slide.h"

#include "slidegeometry.h"

#include <QPainter>

using namespace SlideGeometry;

namespace {
const QColor BarColor(40, 110, 200);
const QColor PeakColor(220, 30, 30);
const QColor StaleColor(140, 140, 140);
} // namespace

Slide::Slide(Qt::Orientation orientation, QWidget *parent)
    : LinearSlider(Face::Bar, orientation, parent), m_peak(new PeakHold(this))
{
    connect(m_peak, &PeakHold::changed, this, qOverload<>(&QWidget::update));
    // A reading: the operator only looks.
    setOperable(false);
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

void Slide::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    update();
}

void Slide::paintBar(QPainter &p, const QRectF &t, double along) const
{
    const QRectF filled = bar(t, orientation(), along);
    const bool vertical = orientation() == Qt::Vertical;
    QLinearGradient g(filled.topLeft(), vertical ? filled.topRight() : filled.bottomLeft());
    const QColor color = m_stale ? StaleColor : BarColor;
    g.setColorAt(0, color.lighter(140));
    g.setColorAt(1, color.darker(120));
    p.fillRect(filled, g);
}

void Slide::paintPeakMarks(QPainter &p, const QRectF &t) const
{
    if (m_peak->isEmpty())
        return;
    p.setPen(QPen(PeakColor, 2));
    for (double v : {m_peak->minimum(), m_peak->maximum()}) {
        if (const auto along = alongTrack(v, t))
            p.drawLine(peakMark(t, orientation(), *along));
    }
}

void Slide::paintValue(QPainter &p, const QRectF &t) const
{
    if (const auto along = alongTrack(value(), t))
        paintBar(p, t, *along);
    paintPeakMarks(p, t);
}
