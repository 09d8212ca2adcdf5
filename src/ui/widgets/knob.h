// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "slidercore.h"

// A knob turned through 270 degrees, minimum at the lower left and maximum at
// the lower right. Like a real knob it turns with the hand: a drag on the dial
// turns it by the angle the pointer sweeps round the centre, from wherever it
// stands; a plain click changes nothing. The wheel and the arrow, page, Home
// and End keys turn it too. The caption below the dial is only a caption.
class Knob : public SliderCore
{
    Q_OBJECT

public:
    explicit Knob(QWidget *parent = nullptr);

    // Angle in degrees (0 = three o'clock, counter-clockwise positive) at
    // which a value sits on the dial; the ends clamp.
    static double angleForValue(double value, double minimum, double maximum);
    // The value under an angle, the dead zone at the bottom going to the
    // nearer end.
    static double valueForAngle(double degrees, double minimum, double maximum);
    // The change of value for turning the pointer from one angle to another
    // (degrees as above): clockwise raises it. The shorter way round counts,
    // so successive small turns add up across the bottom of the dial.
    static double valueChangeForTurn(double fromDegrees, double toDegrees, double minimum,
                                     double maximum);

    // The dial's square in widget coordinates.
    QRectF dialRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool grabsAt(const QPointF &point) const override;
    std::optional<double> valueAtPoint(const QPointF &point) const override;
    double dragChange(const QPointF &from, const QPointF &to) const override;

private:
    QRectF captionRect() const;
    void paintTicks(QPainter &p, const QRectF &dial) const;
    void paintBody(QPainter &p, const QRectF &dial) const;
};
