// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>

// What a knob and a slide share: a value on a scale with a minimum and a
// maximum, a caption, and the operator's ways of changing the value (keys,
// wheel, drag). A subclass paints, and says what a drag does: either the
// value under the pointer (a slide) or a change relative to where the drag
// started (a knob).
//
// The program may set any value, and the scale's ends independently: setting
// the value never moves the scale and setting the scale never changes the
// value. The operator's changes snap to the step grid and stay on the scale;
// on an empty scale (minimum at or above maximum) the operator changes
// nothing. valueChanged fires once per change of the value, whoever made it.
class SliderCore : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double step READ step WRITE setStep)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    explicit SliderCore(QWidget *parent = nullptr);

    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double step() const { return m_step; }
    QString caption() const { return m_caption; }

    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setRange(double minimum, double maximum);
    // The distance one key press or wheel notch moves the value; ignored
    // unless positive.
    void setStep(double step);
    void setCaption(const QString &caption);

public slots:
    virtual void setValue(double value);

signals:
    void valueChanged(double value);

protected:
    // Whether the operator may change the value at all.
    void setOperable(bool operable);
    // Where the operator's values land.
    enum class Snap
    {
        None,            // anywhere on the scale
        StepFromMinimum, // minimum + k * step
        WholeNumber,     // the scale's whole positions
    };
    void setSnap(Snap snap) { m_snap = snap; }
    // Page Up and Page Down move this many steps.
    void setPageSteps(int steps) { m_pageSteps = steps; }
    // The distance one key press or wheel notch moves the value.
    virtual double operatorStep() const { return m_step; }

    // Whether a press at this point takes hold of the control.
    virtual bool grabsAt(const QPointF &point) const = 0;
    // The value under the pointer, for controls that follow it; none for
    // controls turned relative to where the drag started.
    virtual std::optional<double> valueAtPoint(const QPointF &point) const = 0;
    // For relative controls: how much a drag from one point to the next
    // changes the value (before snapping).
    virtual double dragChange(const QPointF &from, const QPointF &to) const;

    // Moves the value as the operator's action would: snapped and kept on
    // the scale.
    void setFromOperator(double value);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    double snapped(double value) const;
    void dragTo(const QPointF &point);

    double m_value = 0;
    double m_min = 0;
    double m_max = 10;
    double m_step = 1;
    int m_pageSteps = 10;
    Snap m_snap = Snap::StepFromMinimum;
    bool m_operable = true;
    QString m_caption;

    bool m_dragging = false;
    QPointF m_lastPoint;
    double m_dragValue = 0; // unsnapped, so small movements add up
};
