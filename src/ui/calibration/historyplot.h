// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
    void setPoints(const QList<Point> &points);
    QSize sizeHint() const override;

private:
    QCustomPlot *m_plot;
};
