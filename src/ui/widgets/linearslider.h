// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "slidercore.h"

#include <QList>

namespace SlideGeometry {
struct Layout;
}

// What a slide and a selector share: a value along a straight, labelled
// scale in a sunken channel, with a caption above. The scale's ends are set
// independently; a minimum at or above the maximum draws an empty scale.
// A subclass draws the value in the channel.
class LinearSlider : public SliderCore
{
    Q_OBJECT

public:
    struct ScaleLabel
    {
        double value;
        QString text;
        bool operator==(const ScaleLabel &) const = default;
    };

    Qt::Orientation orientation() const { return m_orientation; }

    // Labels tied to scale values replace the numeric tick labels; a label
    // whose value lies outside the scale is not drawn.
    void setScaleLabels(const QList<ScaleLabel> &labels);
    // The labels the scale shows now, in scale order.
    QList<ScaleLabel> visibleLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Where the labels go: beside a bar filling its channel, or to the right
    // of a pointer's channel.
    enum class Face
    {
        Bar,
        Pointer
    };
    LinearSlider(Face face, Qt::Orientation orientation, QWidget *parent);

    // Draws the value in the channel.
    virtual void paintValue(QPainter &p, const QRectF &track) const = 0;
    // Where a value falls along the track; none on an empty scale.
    std::optional<double> alongTrack(double value, const QRectF &track) const;

    void paintEvent(QPaintEvent *event) override;
    bool grabsAt(const QPointF &point) const override;
    std::optional<double> valueAtPoint(const QPointF &point) const override;

private:
    SlideGeometry::Layout layout() const;
    QRectF track() const;
    void paintScale(QPainter &p, const SlideGeometry::Layout &l, const QRectF &track) const;
    void paintChannel(QPainter &p, const QRectF &track) const;

    const Face m_face;
    const Qt::Orientation m_orientation;
    QList<ScaleLabel> m_labels;
};
