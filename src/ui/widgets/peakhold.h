// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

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
