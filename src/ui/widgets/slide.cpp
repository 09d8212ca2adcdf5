// SPDX-License-Identifier: GPL-3.0-or-later
#include "slide.h"

#include "measure/textforms.h"
#include "scale.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <cmath>

namespace {
constexpr int BarThickness = 14; // pixels across the bar
constexpr int TickLength = 4;
constexpr int Margin = 3;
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
    : QWidget(parent), m_orientation(orientation), m_peak(new PeakHold(this))
{
    connect(m_peak, &PeakHold::changed, this, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPointSizeF(7);
    setFont(f);
}

void Slide::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_peak->record(value);
    update();
    emit valueChanged(value);
}

void Slide::setMinimum(double minimum)
{
    if (minimum == m_min)
        return;
    m_min = minimum;
    update();
}

void Slide::setMaximum(double maximum)
{
    if (maximum == m_max)
        return;
    m_max = maximum;
    update();
}

void Slide::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    updateGeometry();
    update();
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
    setFocusPolicy(operable() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void Slide::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setFocusPolicy(operable() ? Qt::StrongFocus : Qt::NoFocus);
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

QRect Slide::captionRect() const
{
    if (m_caption.isEmpty())
        return {};
    return QRect(0, 0, width(), fontMetrics().height() + 2);
}

QRect Slide::trackRect() const
{
    const QFontMetrics fm = fontMetrics();
    const int half = fm.height() / 2 + 1; // room for the end labels
    if (m_orientation == Qt::Vertical) {
        const int top = captionRect().height() + half + Margin;
        const int bottom = height() - half - Margin;
        const int left = m_selector ? Margin + 2 : width() - BarThickness - Margin;
        return QRect(left, top, BarThickness, std::max(1, bottom - top));
    }
    const int left = Margin + fm.horizontalAdvance(QStringLiteral("000")) / 2;
    const int right = width() - Margin - fm.horizontalAdvance(QStringLiteral("000")) / 2;
    return QRect(left, Margin + captionRect().height(), std::max(1, right - left), BarThickness);
}

double Slide::trackLength() const
{
    const QRect t = trackRect();
    return m_orientation == Qt::Vertical ? t.height() : t.width();
}

QPointF Slide::pointAt(double along) const
{
    const QRectF t = trackRect();
    if (m_orientation == Qt::Vertical)
        return QPointF(t.center().x(), t.bottom() - along);
    return QPointF(t.left() + along, t.center().y());
}

void Slide::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);

    const QFontMetrics fm = fontMetrics();
    const QRect track = trackRect();
    const double length = trackLength();
    const bool vertical = m_orientation == Qt::Vertical;
    const QColor text = palette().color(QPalette::WindowText);

    if (!m_caption.isEmpty()) {
        p.setPen(text);
        p.drawText(captionRect(), Qt::AlignHCenter | Qt::AlignTop, m_caption);
    }

    // Scale: either the labels tied to values or numeric ticks.
    QList<ScaleLabel> labels;
    if (!m_labels.isEmpty()) {
        for (const ScaleLabel &l : m_labels)
            if (l.value >= m_min && l.value <= m_max)
                labels.append(l);
    } else {
        const double spacing = vertical ? fm.height() * 1.6 : fm.horizontalAdvance("00000") * 1.4;
        for (double v : Scale::ticks(m_min, m_max, length, spacing))
            labels.append({v, numberToText(v)});
    }
    p.setPen(text);
    for (const ScaleLabel &l : labels) {
        const auto along = Scale::position(l.value, m_min, m_max, length);
        if (!along)
            continue;
        const QPointF at = pointAt(*along);
        if (vertical) {
            const int x = m_selector ? track.right() + 3 : track.left() - 3;
            p.drawLine(QPointF(x, at.y()),
                       QPointF(m_selector ? x + TickLength : x - TickLength, at.y()));
            const QRectF box =
                m_selector
                    ? QRectF(x + TickLength + 2, at.y() - fm.height() / 2.0, width(), fm.height())
                    : QRectF(0, at.y() - fm.height() / 2.0, x - TickLength - 2, fm.height());
            p.drawText(box, (m_selector ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                       l.text);
        } else {
            const int y = track.bottom() + 3;
            p.drawLine(QPointF(at.x(), y), QPointF(at.x(), y + TickLength));
            const int w = fm.horizontalAdvance(l.text);
            p.drawText(QRectF(at.x() - w / 2.0 - 1, y + TickLength, w + 2, fm.height()),
                       Qt::AlignCenter, l.text);
        }
    }

    // The track: a sunken channel.
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = track;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    p.fillRect(track, m_selector ? palette().color(QPalette::Mid) : QColor(20, 20, 20));
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);

    const auto valueAlong = Scale::position(m_value, m_min, m_max, length);
    if (m_selector) {
        if (valueAlong) {
            const QPointF c = pointAt(*valueAlong);
            const QRectF thumb = vertical
                                     ? QRectF(track.left() - 3, c.y() - 4, track.width() + 6, 8)
                                     : QRectF(c.x() - 4, track.top() - 3, 8, track.height() + 6);
            p.setPen(QColor(30, 30, 30));
            p.setBrush(palette().color(QPalette::Button));
            p.drawRect(thumb);
            p.setPen(QColor(200, 0, 0));
            if (vertical)
                p.drawLine(QPointF(thumb.left() + 1, c.y()), QPointF(thumb.right() - 1, c.y()));
            else
                p.drawLine(QPointF(c.x(), thumb.top() + 1), QPointF(c.x(), thumb.bottom() - 1));
        }
    } else if (valueAlong) {
        const QRectF inner = QRectF(track).adjusted(2, 2, -2, -2);
        QRectF bar = inner;
        const double filled = *valueAlong * (vertical ? inner.height() : inner.width()) / length;
        if (vertical)
            bar.setTop(inner.bottom() - filled);
        else
            bar.setWidth(filled);
        QLinearGradient g(inner.topLeft(), vertical ? inner.topRight() : inner.bottomLeft());
        g.setColorAt(0, BarColor.lighter(140));
        g.setColorAt(1, BarColor.darker(120));
        p.fillRect(bar, g);
    }

    if (!m_selector && !m_peak->isEmpty()) {
        p.setPen(QPen(PeakColor, 2));
        for (double v : {m_peak->minimum(), m_peak->maximum()}) {
            const auto along = Scale::position(v, m_min, m_max, length);
            if (!along)
                continue;
            const QPointF c = pointAt(*along);
            if (vertical)
                p.drawLine(QPointF(track.left() + 1, c.y()), QPointF(track.right(), c.y()));
            else
                p.drawLine(QPointF(c.x(), track.top() + 1), QPointF(c.x(), track.bottom()));
        }
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = track.adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void Slide::setFromOperator(double value)
{
    if (!(m_min < m_max))
        return;
    if (m_selector) {
        value = std::round(value);
        value = std::clamp(value, std::ceil(m_min), std::floor(m_max));
    } else {
        value = std::clamp(value, m_min, m_max);
    }
    setValue(value);
}

void Slide::stepBy(int steps)
{
    const double step = m_selector ? 1.0 : (m_max - m_min) / 100.0;
    setFromOperator((m_selector ? std::round(m_value) : m_value) + steps * step);
}

void Slide::setFromPoint(const QPoint &point)
{
    const QRect t = trackRect();
    const double along =
        m_orientation == Qt::Vertical ? t.bottom() - point.y() : point.x() - t.left();
    if (const auto v = Scale::valueAt(along, m_min, m_max, trackLength()))
        setFromOperator(*v);
}

void Slide::mousePressEvent(QMouseEvent *event)
{
    if (!operable() || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    setFromPoint(event->pos());
}

void Slide::mouseMoveEvent(QMouseEvent *event)
{
    if (!operable() || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    setFromPoint(event->pos());
}

void Slide::keyPressEvent(QKeyEvent *event)
{
    if (!operable())
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        stepBy(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stepBy(-1);
        break;
    case Qt::Key_PageUp:
        stepBy(m_selector ? 1 : 10);
        break;
    case Qt::Key_PageDown:
        stepBy(m_selector ? -1 : -10);
        break;
    case Qt::Key_Home:
        setFromOperator(m_min);
        break;
    case Qt::Key_End:
        setFromOperator(m_max);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
}

void Slide::wheelEvent(QWheelEvent *event)
{
    if (!operable())
        return QWidget::wheelEvent(event);
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        stepBy(notches);
    event->accept();
}
