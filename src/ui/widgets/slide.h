// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "slidercore.h"

#include <QList>

namespace SlideGeometry {
struct Layout;
}

// The lowest and highest readings a slide has shown since the last reset
// (peak hold). It belongs to its slide; reset() clears both markers.
class PeakHold : public QObject
{
    Q_OBJECT
public:
    explicit PeakHold(QObject *parent = nullptr) : QObject(parent) {}

    bool isEmpty() const { return m_empty; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void record(double value);

public slots:
    void reset();

signals:
    void changed();

private:
    bool m_empty = true;
    double m_min = 0;
    double m_max = 0;
};

// A value drawn as a bar against a labelled scale, or, as a selector, a
// pointer that the operator moves between the whole positions of the scale.
// The scale's ends are set independently; a minimum at or above the maximum
// draws an empty scale. Every value set with setValue() is a reading and goes
// to the peak hold; setValueWithoutPeakHold() moves the bar for values that
// are not readings (the value at creation, the rest after a switch-off).
class Slide : public SliderCore
{
    Q_OBJECT

public:
    struct ScaleLabel
    {
        double value;
        QString text;
    };

    explicit Slide(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    bool isSelector() const { return m_selector; }
    PeakHold *peakHold() const { return m_peak; }

    // Labels tied to scale values replace the numeric tick labels; a label
    // whose value lies outside the scale is not drawn.
    void setScaleLabels(const QList<ScaleLabel> &labels);
    // A selector shows a pointer instead of a bar and lets the operator pick
    // the whole values of the scale with mouse, wheel and arrow keys.
    void setSelector(bool selector);
    // Lets the operator move an indicator's bar as well.
    void setInteractive(bool interactive);

    // The labels the scale shows now, in scale order.
    QList<ScaleLabel> visibleLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // A reading: shown and recorded by the peak hold, even when it equals the
    // value already shown.
    void setValue(double value) override;
    // Shows a value that is not a reading; the peak hold does not see it.
    void setValueWithoutPeakHold(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool grabsAt(const QPointF &point) const override;
    std::optional<double> valueAtPoint(const QPointF &point) const override;
    double operatorStep() const override;

private:
    SlideGeometry::Layout layout() const;
    QRectF track() const;
    void paintScale(QPainter &p, const SlideGeometry::Layout &l, const QRectF &track) const;
    void paintChannel(QPainter &p, const QRectF &track) const;
    // Where a value falls along the track; none on an empty scale.
    std::optional<double> alongTrack(double value, const QRectF &track) const;
    void paintBar(QPainter &p, const QRectF &track, double along) const;
    void paintThumb(QPainter &p, const QRectF &track, double along) const;
    void paintPeakMarks(QPainter &p, const QRectF &track) const;
    void syncOperable();

    Qt::Orientation m_orientation;
    QList<ScaleLabel> m_labels;
    bool m_selector = false;
    bool m_interactive = false;
    PeakHold *m_peak;
};
