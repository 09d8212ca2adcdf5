// SPDX-License-Identifier: GPL-3.0-or-later
#include "slidercore.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>

SliderCore::SliderCore(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void SliderCore::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    emit valueChanged(value);
}

void SliderCore::setMinimum(double minimum)
{
    setRange(minimum, m_max);
}

void SliderCore::setMaximum(double maximum)
{
    setRange(m_min, maximum);
}

void SliderCore::setRange(double minimum, double maximum)
{
    if (minimum == m_min && maximum == m_max)
        return;
    m_min = minimum;
    m_max = maximum;
    updateGeometry(); // the end labels take room
    update();
}

void SliderCore::setStep(double step)
{
    if (step > 0)
        m_step = step;
}

void SliderCore::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    updateGeometry();
    update();
}

void SliderCore::setOperable(bool operable)
{
    m_operable = operable;
    setFocusPolicy(operable ? Qt::StrongFocus : Qt::NoFocus);
    if (!operable)
        m_dragging = false;
}

double SliderCore::dragChange(const QPointF &, const QPointF &) const
{
    return 0;
}

double SliderCore::snapped(double value) const
{
    value = std::clamp(value, m_min, m_max);
    if (m_snap == Snap::None)
        return value;
    const double origin = m_snap == Snap::WholeNumber ? 0.0 : m_min;
    const double spacing = m_snap == Snap::WholeNumber ? 1.0 : m_step;
    double grid = origin + std::round((value - origin) / spacing) * spacing;
    // Rounding may leave the scale; the nearest grid point inside it serves.
    const double slack = spacing * 1e-9;
    if (grid > m_max + slack)
        grid -= spacing;
    if (grid < m_min - slack)
        grid += spacing;
    if (grid < m_min - slack || grid > m_max + slack) // no grid point on the scale
        return m_value;
    return grid;
}

void SliderCore::setFromOperator(double value)
{
    if (!(m_min < m_max) || !std::isfinite(value))
        return;
    setValue(snapped(value));
}

void SliderCore::mousePressEvent(QMouseEvent *event)
{
    if (!m_operable || event->button() != Qt::LeftButton || !grabsAt(event->position()))
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    m_lastPoint = event->position();
    m_dragValue = m_value;
    if (const auto v = valueAtPoint(event->position()))
        setFromOperator(*v);
}

void SliderCore::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    dragTo(event->position());
}

void SliderCore::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    dragTo(event->position());
    m_dragging = false;
}

void SliderCore::dragTo(const QPointF &point)
{
    if (const auto v = valueAtPoint(point)) {
        setFromOperator(*v);
        return;
    }
    if (!(m_min < m_max))
        return;
    // Held at the scale's ends as a real knob stops, so turning back moves
    // the value at once.
    m_dragValue = std::clamp(m_dragValue + dragChange(m_lastPoint, point), m_min, m_max);
    m_lastPoint = point;
    setFromOperator(m_dragValue);
}

void SliderCore::keyPressEvent(QKeyEvent *event)
{
    if (!m_operable)
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        setFromOperator(m_value + operatorStep());
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        setFromOperator(m_value - operatorStep());
        break;
    case Qt::Key_PageUp:
        setFromOperator(m_value + m_pageSteps * operatorStep());
        break;
    case Qt::Key_PageDown:
        setFromOperator(m_value - m_pageSteps * operatorStep());
        break;
    case Qt::Key_Home:
        setFromOperator(m_min);
        break;
    case Qt::Key_End:
        setFromOperator(m_max);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SliderCore::wheelEvent(QWheelEvent *event)
{
    if (!m_operable)
        return QWidget::wheelEvent(event);
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        setFromOperator(m_value + notches * operatorStep());
    event->accept();
}
