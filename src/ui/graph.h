// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qcustomplot.h>

#include <array>
#include <optional>

// The trend graph: a time axis and three Y scales (pH, temperature, volts)
// that always show the same range, three traces, and two cursors, each a
// vertical and a horizontal line. X values are seconds since the epoch, so a
// trace runs on past midnight; everything the operator reads shows only the
// time of day.
//
// Each trace keeps the last 24 hours. Until the operator pans or zooms, or a
// cursor is shown, the time axis follows the newest 10 minutes; a
// double-click resumes that.
class Graph : public QCustomPlot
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
    static constexpr double HistorySeconds = 24 * 60 * 60;
    static constexpr double FollowSeconds = 10 * 60;

    explicit Graph(QWidget *parent = nullptr);

    static double toAxisTime(const QDateTime &t);
    static QDateTime fromAxisTime(double x);

    QCPGraph *trace(Trace t) const;
    QCPAxis *timeAxis() const { return xAxis; }
    // The Y scale a trace is read against.
    QCPAxis *yScale(Trace t) const;

    // A range whose ends are equal is drawn as the value +-0.5, one whose
    // minimum is above its maximum with the ends swapped; non-finite ends
    // change nothing.
    void setTimeRange(double minimum, double maximum);
    // All three Y scales at once.
    void setYRange(double minimum, double maximum);
    QCPRange timeRange() const { return xAxis->range(); }
    QCPRange yRange() const { return yAxis->range(); }

    // Adds a point and drops what has fallen out of the history.
    void addPoint(Trace t, const QDateTime &at, double y);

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

signals:
    // A cursor moved: which, its X and Y, and whether the operator dragged it.
    void cursorChange(Graph::Cursor c, double x, double y, bool byOperator);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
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
    void placeCursor(Cursor c);
    void followNewest();
    void setXRange(double lower, double upper);
    void setupAxes();
    std::optional<Cursor> cursorNear(const QPointF &p);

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
};
