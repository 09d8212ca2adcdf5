// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/trendcsv.h"
#include "ui/common/notemarks.h"

#include <QWidget>
#include <array>
#include <optional>

class QCPAxis;
class QCPGraph;
class QCPItemStraightLine;
class QCPPainter;
class QCustomPlot;
class NoteMarks;

// The trend graph: a time axis and three Y scales (pH, temperature, volts)
// that always show the same range, three traces, and two cursors, each a
// vertical and a horizontal line. X values are seconds since the epoch, so a
// trace runs on past midnight; everything the operator reads shows only the
// time of day.
//
// Each trace keeps the last 24 hours. Until the operator pans or zooms, or a
// cursor is shown, the time axis follows the newest 10 minutes; a
// double-click resumes that.
//
// The plotting library stays inside: the graph owns its plot and offers only
// what the window, Save Plot and the tests need. Every change redraws on the
// next pass of the event loop.
class Graph : public QWidget
{
    Q_OBJECT
public:
    enum class Trace
    {
        Ph,
        Temp,
        Volts
    };
    enum class Mode
    {
        DragCursors,
        Pan,
        Zoom
    };
    enum class Cursor
    {
        First,
        Second
    };
    // The span an axis shows, in its own units.
    struct Range
    {
        double lower = 0;
        double upper = 0;
        double center() const { return (lower + upper) / 2; }
        bool contains(double v) const { return v >= lower && v <= upper; }
        bool operator==(const Range &) const = default;
    };
    // How an axis is drawn: its caption and the colours of caption and ticks.
    struct AxisLook
    {
        QString label;
        QColor labelColor;
        QColor tickColor;
        QColor subTickColor;
    };
    static constexpr double HistorySeconds = 24 * 60 * 60;
    static constexpr double FollowSeconds = 10 * 60;

    explicit Graph(QWidget *parent = nullptr);
    ~Graph() override;

    static double toAxisTime(const QDateTime &t);
    static QDateTime fromAxisTime(double x);

    // A range whose ends are equal is drawn as the value +-0.5, one whose
    // minimum is above its maximum with the ends swapped; non-finite ends
    // change nothing.
    void setTimeRange(double minimum, double maximum);
    // All three Y scales at once.
    void setYRange(double minimum, double maximum);
    Range timeRange() const;
    // The range of the first Y scale, which the other two always show too.
    Range yRange() const;
    // The range of the Y scale a trace is read against.
    Range yRange(Trace t) const;

    // Adds a point and drops what has fallen out of the history.
    void addPoint(Trace t, const QDateTime &at, double y);
    // A break in the trace: no fresh value at that moment.
    void addGap(Trace t, const QDateTime &at);
    // Puts back a trace's history in one go: points (NaN values are gaps)
    // in any order, merged with what the trace holds.
    void restore(Trace t, const TrendSeries &points);
    // Every point a trace holds, oldest first.
    TrendSeries points(Trace t) const;
    int pointCount(Trace t) const;
    // Drops every point of every trace.
    void clearPoints();

    void setInteractionMode(Mode mode);
    Mode interactionMode() const { return m_mode; }

    void setCursorPosition(Cursor c, double x, double y);
    double cursorX(Cursor c) const { return cursor(c).x; }
    double cursorY(Cursor c) const { return cursor(c).y; }
    void setCursorVisible(Cursor c, bool shown);
    bool isCursorVisible(Cursor c) const;

    bool isFollowing() const { return m_following; }
    // Shows the newest FollowSeconds again and keeps following.
    void follow();

    // How things are drawn.
    AxisLook timeAxisLook() const;
    AxisLook yScaleLook(Trace t) const;
    QColor traceColor(Trace t) const;
    QColor plotBackground() const;
    // The area inside the axes, and where a point (time, first Y scale) is
    // drawn, in the graph's own pixels; both as of the last drawing.
    QRect plotRect() const;
    QPointF pixelAt(double x, double y) const;

    // The operators' notes, a dashed line each at its time, its text shown
    // when the mouse rests on it; set whole (graphnotes.cpp).
    void setNotes(const QList<NoteMark> &notes);
    QList<NoteMark> notes() const;
    QString noteTextAt(const QPoint &pixel) const;

    // Draws now rather than on the next pass of the event loop.
    void redrawNow();
    // Draws the graph as shown at a size in its own pixels onto a painter
    // open on a picture or page (Save Plot); the graph on screen stays as it
    // is.
    void render(QCPPainter &painter, QSize size);

signals:
    // A cursor moved, by the program or by the operator's drag.
    void cursorChange(Graph::Cursor c, double y);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void add(Trace t, const QDateTime &at, double y);
    struct CursorLines
    {
        QCPItemStraightLine *vertical = nullptr;
        QCPItemStraightLine *horizontal = nullptr;
        double x = 0;
        double y = 0;
    };
    static std::size_t slot(Cursor c) { return c == Cursor::First ? 0 : 1; }
    CursorLines &cursor(Cursor c) { return m_cursors[slot(c)]; }
    const CursorLines &cursor(Cursor c) const { return m_cursors[slot(c)]; }
    QCPGraph *trace(Trace t) const;
    QCPAxis *yScale(Trace t) const;
    void placeCursor(Cursor c);
    void followNewest();
    void setXRange(double lower, double upper);
    void setupAxes();
    void setupCursors();
    void redraw();
    std::optional<Cursor> cursorNear(const QPointF &p);
    // The operator's mouse on the plot; true when a cursor drag took it.
    bool mousePress(QMouseEvent *event);
    bool mouseMove(QMouseEvent *event);
    bool mouseRelease();

    QCustomPlot *m_plot;
    std::array<QCPAxis *, 3> m_yScales{};
    std::array<QCPGraph *, 3> m_traces{};
    std::array<CursorLines, 2> m_cursors{};
    Mode m_mode = Mode::Pan;
    bool m_following = true;
    bool m_settingX = false;
    double m_newest = 0;
    bool m_hasPoints = false;
    // The cursor being dragged and which of its lines were grabbed.
    std::optional<Cursor> m_dragCursor;
    bool m_dragX = false;
    bool m_dragY = false;
    NoteMarks *m_notes = nullptr; // made with the first notes
};
