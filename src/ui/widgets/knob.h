// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// A knob turned through 270 degrees, minimum at the lower left and maximum at
// the lower right: drag it round, turn the wheel, or use the arrow, page,
// Home and End keys. The operator's turns snap to the step and stay on the
// scale; the program may set any value. valueChanged fires once per change.
class Knob : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double step READ step WRITE setStep)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    explicit Knob(QWidget *parent = nullptr);

    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double step() const { return m_step; }
    QString caption() const { return m_caption; }

    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setRange(double minimum, double maximum);
    void setStep(double step);
    void setCaption(const QString &caption);

    // Angle in degrees (0 = three o'clock, counter-clockwise positive) at
    // which a value sits on the dial; the ends clamp.
    static double angleForValue(double value, double minimum, double maximum);
    // The value under an angle, the dead zone at the bottom going to the
    // nearer end.
    static double valueForAngle(double degrees, double minimum, double maximum);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setValue(double value);

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QRectF dialRect() const;
    void setFromOperator(double value);
    void setFromPoint(const QPointF &point);

    double m_value = 0;
    double m_min = 0;
    double m_max = 10;
    double m_step = 1;
    QString m_caption;
};
