// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "linearslider.h"

// A pointer the operator moves between the whole positions of a labelled
// scale, with mouse, wheel and arrow keys: a switch of a few positions, not
// a reading, so it keeps no peak hold.
class Selector : public LinearSlider
{
    Q_OBJECT

public:
    explicit Selector(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);

protected:
    void paintValue(QPainter &p, const QRectF &track) const override;
    double operatorStep() const override { return 1.0; }
};
