// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "review/logcolumns.h"
#include "ui/common/notemarks.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>
#include <array>
#include <vector>

class QCPAxis;
class QCPGraph;
class BandsItem;
class QCPItemStraightLine;
class QCPPainter;
class QCustomPlot;

// The review window's plot: a date and time axis, a trace for each log
// column on a scale of its own, a dashed cursor line and a dotted mark at
// each logging run's start. X values are seconds since the epoch.
//
// The operator drags the time axis and zooms it with the wheel; everything
// else is the window's to decide. The plotting library stays inside: the
// plot offers only what the window, Save Plot and the tests need. Changes
// are drawn at the next redraw().
class ReviewPlot : public QWidget
{
    Q_OBJECT
public:
    // The span an axis shows, in its own units.
    struct Range
    {
        double lower = 0;
        double upper = 0;
        double size() const { return upper - lower; }
        double center() const { return (lower + upper) / 2; }
        bool contains(double v) const { return v >= lower && v <= upper; }
        bool operator==(const Range &) const = default;
    };
    // How a column's trace and its scale are drawn.
    struct TraceLook
    {
        QString name;
        QString scaleLabel;
        QColor colour;
        bool scaleOnLeft = true;
    };
    using Looks = std::array<TraceLook, LogColumnCount>;

    explicit ReviewPlot(const Looks &looks, QWidget *parent = nullptr);
    ~ReviewPlot() override;

    void setTimeRange(double lower, double upper);
    Range timeRange() const;
    // How the time axis labels its ticks (QDateTime's format).
    void setTimeFormat(const QString &format);
    // Where a time is drawn, in the plot's own pixels, as of the last drawing.
    double pixelOfTime(double t) const;

    // A hidden trace drops its points and hides its scale.
    void setTraceShown(LogColumn c, bool shown);
    bool isTraceShown(LogColumn c) const;
    bool isScaleShown(LogColumn c) const;
    // The points a trace draws, in time order; its scale then fits those
    // within the time range shown, with a little room.
    void setPoints(LogColumn c, const QVector<double> &times, const QVector<double> &values);
    int pointCount(LogColumn c) const;
    // The value a trace draws at a time, NaN when it has no point there.
    double drawnAt(LogColumn c, double t) const;
    QString scaleLabel(LogColumn c) const;
    Range scaleRange(LogColumn c) const;

    // The cursor line, hidden until first placed.
    void showCursorAt(double t);
    void addRunMark(double t);
    // The run marks' times, in the order they were added.
    QList<double> runMarks() const;

    // Stretches of time shaded behind the traces, the whole height of the
    // plot, and marked in full colour in a strip of their lane along its top
    // (lane 0 the topmost): the intervals an alarm journal tells. Stretches
    // of a lane closer than a pixel are drawn as one, and none narrower than
    // a pixel, so a month of them costs what the pixels cost and none is
    // lost from sight. Replaces those before.
    struct Band
    {
        double from = 0;
        double to = 0;
        QColor colour; // of the strip; the shading is it see-through
        int lane = 0;
        bool operator==(const Band &) const = default;
    };
    static constexpr int BandLanes = 3;
    void setBands(const QList<Band> &bands);
    QList<Band> bands() const;

    // The operators' notes, a dashed line each, the text on hover; set whole.
    void setNotes(const QList<NoteMark> &notes);
    QList<NoteMark> notes() const;
    QString noteTextAt(const QPoint &pixel) const;

    // Draws on the next pass of the event loop.
    void redraw();
    // Draws the plot as shown at a size in its own pixels onto a painter
    // open on a picture or page (Save Plot).
    void render(QCPPainter &painter, QSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The time axis's range changed, by the program or by the operator.
    void timeRangeChanged();
    // A left click that did not drag, at a time.
    void clicked(double t);
    // The plot is wider or narrower; its width is already the new one.
    void resized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCPGraph *trace(LogColumn c) const { return m_traces[columnIndex(c)]; }
    QCPAxis *scale(LogColumn c) const { return m_scales[columnIndex(c)]; }

    QCustomPlot *m_plot;
    std::array<QCPGraph *, LogColumnCount> m_traces{};
    std::array<QCPAxis *, LogColumnCount> m_scales{};
    QCPItemStraightLine *m_cursor = nullptr;
    std::vector<QCPItemStraightLine *> m_runMarks;
    BandsItem *m_bands = nullptr;
    NoteMarks *m_notes = nullptr;
    QPoint m_pressedAt;
};
