// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qcustomplot.h>

#include <array>

// The trend graph: axes 1 to 4 (the time axis and three Y scales), plots 1
// to 3, and two cursors, each a vertical and a horizontal line. X values are
// seconds since the epoch, so a trace runs on past midnight; everything the
// operator reads shows only the time of day.
//
// Each plot keeps the last 24 hours. Until the operator pans or zooms, the
// time axis follows the newest 10 minutes; a double-click resumes that.
class Graph : public QCustomPlot
{
    Q_OBJECT
public:
    // Interaction modes, numbered as the window's selector knows them.
    enum Mode
    {
        DragCursors = 2,
        Pan = 3,
        Zoom = 6
    };
    static constexpr double HistorySeconds = 24 * 60 * 60;
    static constexpr double FollowSeconds = 10 * 60;

    explicit Graph(QWidget *parent = nullptr);

    static double toAxisTime(const QDateTime &t);
    static QDateTime fromAxisTime(double x);

    QCPAxis *axis(int index) const;  // 1 to 4
    QCPGraph *plot(int index) const; // 1 to 3

    // A range whose ends are equal is drawn as the value +-0.5, one whose
    // minimum is above its maximum with the ends swapped.
    void setAxisRange(int index, double minimum, double maximum);
    double axisMinimum(int index) const;
    double axisMaximum(int index) const;

    // Adds a point and drops what has fallen out of the history.
    void addPoint(int plotIndex, const QDateTime &at, double y);

    void setInteractionMode(int mode);
    int interactionMode() const { return m_mode; }

    void setCursorPosition(int index, double x, double y);
    double cursorX(int index) const;
    double cursorY(int index) const;
    void setCursorVisible(int index, bool shown);
    bool isCursorVisible(int index) const;

    bool isFollowing() const { return m_following; }
    // Shows the newest FollowSeconds again and keeps following.
    void follow();

signals:
    // A cursor moved: its index, X and Y, and whether the operator dragged it.
    void cursorChange(int index, double x, double y, bool byOperator);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Cursor
    {
        QCPItemStraightLine *vertical = nullptr;
        QCPItemStraightLine *horizontal = nullptr;
        double x = 0;
        double y = 0;
    };
    void placeCursor(int index);
    void followNewest();
    void setXRange(double lower, double upper);

    std::array<QCPAxis *, 4> m_axes{};
    std::array<QCPGraph *, 3> m_plots{};
    std::array<Cursor, 2> m_cursors{};
    int m_mode = Pan;
    bool m_following = true;
    bool m_settingX = false;
    double m_newest = 0;
    bool m_hasPoints = false;
    // The cursor being dragged and which of its lines were grabbed.
    int m_dragCursor = 0;
    bool m_dragX = false;
    bool m_dragY = false;
};
