// SPDX-License-Identifier: GPL-3.0-or-later
#include "knob.h"

#include "measure/textforms.h"
#include "scale.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <QtMath>
#include <cmath>

namespace {
constexpr double StartAngle = 225; // minimum, lower left
constexpr double Sweep = 270;      // clockwise to the maximum, lower right
} // namespace

Knob::Knob(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setPointSizeF(7);
    setFont(f);
}

void Knob::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    emit valueChanged(value);
}

void Knob::setMinimum(double minimum)
{
    setRange(minimum, m_max);
}

void Knob::setMaximum(double maximum)
{
    setRange(m_min, maximum);
}

void Knob::setRange(double minimum, double maximum)
{
    if (minimum == m_min && maximum == m_max)
        return;
    m_min = minimum;
    m_max = maximum;
    update();
}

void Knob::setStep(double step)
{
    if (step > 0)
        m_step = step;
}

void Knob::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

double Knob::angleForValue(double value, double minimum, double maximum)
{
    const auto along = Scale::position(value, minimum, maximum, Sweep);
    return StartAngle - along.value_or(0);
}

double Knob::valueForAngle(double degrees, double minimum, double maximum)
{
    // Degrees clockwise from the minimum's end, in [0, 360).
    double fromStart = std::fmod(StartAngle - degrees, 360.0);
    if (fromStart < 0)
        fromStart += 360;
    if (fromStart > Sweep) // the gap at the bottom: whichever end is nearer
        fromStart = fromStart - Sweep < (360 - Sweep) / 2 ? Sweep : 0;
    return Scale::valueAt(fromStart, minimum, maximum, Sweep).value_or(minimum);
}

QSize Knob::sizeHint() const
{
    return QSize(100, 96);
}

QSize Knob::minimumSizeHint() const
{
    return QSize(48, 48);
}

QRectF Knob::dialRect() const
{
    const QFontMetrics fm = fontMetrics();
    const double labelRoom = std::max(fm.horizontalAdvance(numberToText(m_min)),
                                      fm.horizontalAdvance(numberToText(m_max))) +
                             6;
    const double captionRoom = m_caption.isEmpty() ? 0 : fm.height();
    const double top = fm.height() + 5;
    const double side =
        std::max(10.0, std::min(width() - 2 * labelRoom, height() - captionRoom - top - 2));
    return QRectF((width() - side) / 2, top, side, side);
}

void Knob::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);

    const QFontMetrics fm = fontMetrics();
    const QRectF dial = dialRect();
    const QPointF c = dial.center();
    const double r = dial.width() / 2;
    const QColor text =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);

    // Ticks and their labels round the dial.
    const double arcLength = r * qDegreesToRadians(Sweep);
    const QList<double> ticks =
        Scale::ticks(m_min, m_max, arcLength, fm.horizontalAdvance(QStringLiteral("000")) * 1.3);
    p.setPen(QPen(text, 1));
    for (double v : ticks) {
        const double a = qDegreesToRadians(angleForValue(v, m_min, m_max));
        const QPointF dir(std::cos(a), -std::sin(a));
        p.drawLine(c + dir * (r + 1), c + dir * (r + 4));
        const QString label = numberToText(v);
        const double reach = r + 5 + std::abs(dir.x()) * fm.horizontalAdvance(label) / 2.0 +
                             std::abs(dir.y()) * fm.height() / 2.0;
        const QPointF at = c + dir * reach;
        p.drawText(QRectF(at.x() - 20, at.y() - fm.height() / 2.0, 40, fm.height()),
                   Qt::AlignCenter, label);
    }

    // The knob body.
    QRadialGradient body(c - QPointF(r / 3, r / 3), r * 1.3);
    body.setColorAt(0, QColor(235, 235, 235));
    body.setColorAt(1, QColor(120, 120, 125));
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(body);
    p.drawEllipse(dial.adjusted(1, 1, -1, -1));

    // The pointer.
    const double a = qDegreesToRadians(angleForValue(m_value, m_min, m_max));
    const QPointF dir(std::cos(a), -std::sin(a));
    p.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + dir * (r * 0.25), c + dir * (r * 0.85));

    if (!m_caption.isEmpty()) {
        p.setPen(text);
        p.drawText(QRectF(0, height() - fm.height() - 1, width(), fm.height()), Qt::AlignCenter,
                   m_caption);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = dial.toAlignedRect().adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void Knob::setFromOperator(double value)
{
    if (!(m_min <= m_max))
        return;
    value = m_min + std::round((value - m_min) / m_step) * m_step;
    setValue(std::clamp(value, m_min, m_max));
}

void Knob::setFromPoint(const QPointF &point)
{
    const QPointF d = point - dialRect().center();
    if (std::hypot(d.x(), d.y()) < 2)
        return;
    const double degrees = qRadiansToDegrees(std::atan2(-d.y(), d.x()));
    setFromOperator(valueForAngle(degrees, m_min, m_max));
}

void Knob::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    setFromPoint(event->position());
}

void Knob::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    setFromPoint(event->position());
}

void Knob::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        setFromOperator(m_value + m_step);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        setFromOperator(m_value - m_step);
        break;
    case Qt::Key_PageUp:
        setFromOperator(m_value + 10 * m_step);
        break;
    case Qt::Key_PageDown:
        setFromOperator(m_value - 10 * m_step);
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

void Knob::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        setFromOperator(m_value + notches * m_step);
    event->accept();
}
