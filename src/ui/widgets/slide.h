// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QWidget>

// The lowest and highest values a slide has shown since the last reset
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
// draws an empty scale. Setting the value never moves the scale and setting
// the scale never changes the value.
class Slide : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    struct ScaleLabel
    {
        double value;
        QString text;
    };

    explicit Slide(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);

    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    Qt::Orientation orientation() const { return m_orientation; }
    QString caption() const { return m_caption; }
    bool isSelector() const { return m_selector; }
    PeakHold *peakHold() const { return m_peak; }

    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setCaption(const QString &caption);
    // Labels tied to scale values replace the numeric tick labels; a label
    // whose value lies outside the scale is not drawn.
    void setScaleLabels(const QList<ScaleLabel> &labels);
    // A selector shows a pointer instead of a bar and lets the operator pick
    // the whole values of the scale with mouse, wheel and arrow keys.
    void setSelector(bool selector);
    // Lets the operator move an indicator's bar as well.
    void setInteractive(bool interactive);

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
    bool operable() const { return m_selector || m_interactive; }
    QRect captionRect() const;
    QRect trackRect() const;
    double trackLength() const;
    QPointF pointAt(double along) const;
    void setFromOperator(double value);
    void stepBy(int steps);
    void setFromPoint(const QPoint &point);

    Qt::Orientation m_orientation;
    double m_value = 0;
    double m_min = 0;
    double m_max = 10;
    QString m_caption;
    QList<ScaleLabel> m_labels;
    bool m_selector = false;
    bool m_interactive = false;
    PeakHold *m_peak;
};
