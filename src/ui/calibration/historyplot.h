// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/electrodelife.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QCustomPlot;

// The history window's small plot: the slope in percent (left axis) and the
// electrode's offset in millivolts (right axis) of each calibration, over
// time. Owns its QCustomPlot.
class HistoryPlot : public QWidget
{
    Q_OBJECT
public:
    struct Point
    {
        QDateTime time;
        double slopePercent;
        double offsetMv;
    };

    explicit HistoryPlot(QWidget *parent = nullptr);
    // The calibrations, and the electrode's projected lines (dashed, on to
    // the limits they reach) with the limits they are headed for; no
    // projection for none, or for all electrodes at once.
    void setPoints(const QList<Point> &points, const std::optional<ElectrodeLife> &life = {},
                   const ElectrodeLimits &limits = {});
    QSize sizeHint() const override;

private:
    void showProjection(const std::optional<ElectrodeLife> &life, const ElectrodeLimits &limits);

    QCustomPlot *m_plot;
};
