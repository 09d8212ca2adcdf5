// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineF>
#include <QRectF>
#include <QSize>

// Where a slide draws its parts, as pure functions of its size and fonts so
// tables can test them. "Along" is a distance in pixels along the track from
// the minimum's end (the bottom of a vertical slide, the left of a horizontal
// one), as Scale::position gives it.
namespace SlideGeometry {

inline constexpr int BarThickness = 14; // pixels across the track
inline constexpr int TickLength = 4;
inline constexpr int Margin = 3;

struct Layout
{
    QSize size; // the widget's
    Qt::Orientation orientation = Qt::Vertical;
    bool selector = false; // a pointer beside labels on the right
    int captionHeight = 0; // 0 without a caption
    int fontHeight = 0;
    int endRoom = 0; // horizontal: half the widest end label
};

// The sunken channel the bar or the pointer runs in.
QRectF track(const Layout &layout);
double trackLength(const QRectF &track, Qt::Orientation orientation);

// The point on the track's centre line at a distance along it, and back.
QPointF pointAt(const QRectF &track, Qt::Orientation orientation, double along);
double alongAt(const QRectF &track, Qt::Orientation orientation, const QPointF &point);

// The filled part of an indicator's bar, inside the channel's frame.
QRectF bar(const QRectF &track, Qt::Orientation orientation, double along);
// A selector's pointer, reaching out of the channel on both sides.
QRectF thumb(const QRectF &track, Qt::Orientation orientation, double along);
// A peak-hold mark across the channel.
QLineF peakMark(const QRectF &track, Qt::Orientation orientation, double along);

struct TickPlace
{
    QLineF tick;
    QRectF label;
    Qt::Alignment alignment;
};
// A scale tick beside the track and the box its label is drawn in: left of a
// vertical indicator, right of a selector, below a horizontal slide.
TickPlace tickPlace(const Layout &layout, const QRectF &track, double along, double textWidth);

} // namespace SlideGeometry
