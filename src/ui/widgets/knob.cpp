// SPDX-License-Identifier: GPL-3.0-or-later
#include "knob.h"

#include "scale.h"

#include <QPainter>
#include <QStyleOption>
#include <QtMath>
#include <cmath>

namespace {
constexpr double StartAngle = 225; // minimum, lower left
constexpr double Sweep = 270;      // clockwise to the maximum, lower right
constexpr double TickLength = 3;   // pixels outside the dial

// Angle in degrees of a point seen from a centre, counter-clockwise positive
// with y pointing down as on screen; none right at the centre, where the
// angle means nothing.
std::optional<double> angleOf(const QPointF &point, const QPointF &centre)
{
    const QPointF d = point - centre;
    if (std::hypot(d.x(), d.y()) < 3)
        return std::nullopt;
    return qRadiansToDegrees(std::atan2(-d.y(), d.x()));
}

QPointF direction(double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return {std::cos(a), -std::sin(a)};
}
} // namespace

Knob::Knob(QWidget *parent) : SliderCore(parent)
{
    setSnap(Snap::StepFromMinimum);
    QFont f = font();
    f.setPointSizeF(7);
    setFont(f);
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

double Knob::valueChangeForTurn(double fromDegrees, double toDegrees, double minimum,
                                double maximum)
{
    if (!(minimum < maximum))
        return 0;
    double clockwise = std::fmod(fromDegrees - toDegrees, 360.0);
    if (clockwise > 180)
        clockwise -= 360;
    else if (clockwise <= -180)
        clockwise += 360;
    return clockwise / Sweep * (maximum - minimum);
}

namespace {
// The room a knob needs around a dial of this side: the end labels beside
// it, a line of text above, the caption below.
QSize aroundDial(const QFontMetrics &fm, double minimum, double maximum, bool captioned, int side)
{
    const int labelRoom = std::max(fm.horizontalAdvance(Scale::labelText(minimum)),
                                   fm.horizontalAdvance(Scale::labelText(maximum))) +
                          6;
    const int captionHeight = captioned ? fm.height() + 1 : 0;
    return {side + 2 * labelRoom, fm.height() + 5 + side + captionHeight + 2};
}
} // namespace

QSize Knob::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    QSize s = aroundDial(fm, minimum(), maximum(), !caption().isEmpty(), 4 * fm.height());
    s.setWidth(std::max(s.width(), fm.horizontalAdvance(caption())));
    return s;
}

QSize Knob::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return aroundDial(fm, minimum(), maximum(), !caption().isEmpty(), 2 * fm.height());
}

QRectF Knob::captionRect() const
{
    if (caption().isEmpty())
        return {};
    const int h = fontMetrics().height();
    return QRectF(0, height() - h - 1, width(), h);
}

QRectF Knob::dialRect() const
{
    const QFontMetrics fm = fontMetrics();
    const double labelRoom = std::max(fm.horizontalAdvance(Scale::labelText(minimum())),
                                      fm.horizontalAdvance(Scale::labelText(maximum()))) +
                             6;
    const double top = fm.height() + 5;
    const double side = std::max(
        10.0, std::min(width() - 2 * labelRoom, height() - captionRect().height() - top - 2));
    return QRectF((width() - side) / 2, top, side, side);
}

bool Knob::grabsAt(const QPointF &point) const
{
    const QRectF dial = dialRect();
    const QPointF d = point - dial.center();
    return std::hypot(d.x(), d.y()) <= dial.width() / 2 + TickLength &&
           !captionRect().contains(point);
}

std::optional<double> Knob::valueAtPoint(const QPointF &) const
{
    return std::nullopt; // turned relative to where the drag started
}

double Knob::dragChange(const QPointF &from, const QPointF &to) const
{
    const QPointF c = dialRect().center();
    const auto a = angleOf(from, c);
    const auto b = angleOf(to, c);
    if (!a || !b)
        return 0;
    return valueChangeForTurn(*a, *b, minimum(), maximum());
}

void Knob::paintTicks(QPainter &p, const QRectF &dial) const
{
    const QFontMetrics fm = fontMetrics();
    const QPointF c = dial.center();
    const double r = dial.width() / 2;
    const double arcLength = r * qDegreesToRadians(Sweep);
    const QList<double> ticks = Scale::ticks(minimum(), maximum(), arcLength,
                                             fm.horizontalAdvance(QStringLiteral("000")) * 1.3);
    for (double v : ticks) {
        const QPointF dir = direction(angleForValue(v, minimum(), maximum()));
        p.drawLine(c + dir * (r + 1), c + dir * (r + 1 + TickLength));
        const QString label = Scale::labelText(v);
        const double reach = r + 5 + std::abs(dir.x()) * fm.horizontalAdvance(label) / 2.0 +
                             std::abs(dir.y()) * fm.height() / 2.0;
        const QPointF at = c + dir * reach;
        p.drawText(QRectF(at.x() - 20, at.y() - fm.height() / 2.0, 40, fm.height()),
                   Qt::AlignCenter, label);
    }
}

void Knob::paintBody(QPainter &p, const QRectF &dial) const
{
    const QPointF c = dial.center();
    const double r = dial.width() / 2;
    QRadialGradient body(c - QPointF(r / 3, r / 3), r * 1.3);
    body.setColorAt(0, QColor(235, 235, 235));
    body.setColorAt(1, QColor(120, 120, 125));
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(body);
    p.drawEllipse(dial.adjusted(1, 1, -1, -1));

    const QPointF dir = direction(angleForValue(value(), minimum(), maximum()));
    p.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + dir * (r * 0.25), c + dir * (r * 0.85));
}

void Knob::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);

    const QRectF dial = dialRect();
    const QColor text =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    p.setPen(QPen(text, 1));
    paintTicks(p, dial);
    paintBody(p, dial);

    if (!caption().isEmpty()) {
        p.setPen(text);
        p.drawText(captionRect(), Qt::AlignCenter, caption());
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = dial.toAlignedRect().adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
