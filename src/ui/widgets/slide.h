// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "linearslider.h"
#include "peakhold.h"

// A reading drawn as a bar against a labelled scale, with the lowest and
// highest readings since the last reset marked (peak hold). Only the program
// sets it. Every value set with setValue() is a reading and goes to the peak
// hold; setValueWithoutPeakHold() moves the bar for values that are not
// readings (the value at creation, the rest after a switch-off).
class Slide : public LinearSlider
{
    Q_OBJECT

public:
    explicit Slide(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);

    PeakHold *peakHold() const { return m_peak; }
    // A value that has grown old is drawn grey: still there, no longer news.
    void setStale(bool stale);
    bool stale() const { return m_stale; }

public slots:
    // A reading: shown and recorded by the peak hold, even when it equals the
    // value already shown.
    void setValue(double value) override;
    // Shows a value that is not a reading; the peak hold does not see it.
    void setValueWithoutPeakHold(double value);

protected:
    void paintValue(QPainter &p, const QRectF &track) const override;

private:
    void paintBar(QPainter &p, const QRectF &track, double along) const;
    void paintPeakMarks(QPainter &p, const QRectF &track) const;

    PeakHold *m_peak;
    bool m_stale = false;
};
