// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class QCPItemStraightLine;
class QCustomPlot;

// An operator's note on a plot: a line at its time (seconds since the
// epoch), its text shown when the mouse rests on it.
struct NoteMark
{
    double x = 0;
    QString text;
    bool operator==(const NoteMark &) const = default;
};

// The note lines of one plot, set whole; the plot's tool tip over a line is
// its note's text.
class NoteMarks : public QObject
{
public:
    explicit NoteMarks(QCustomPlot *plot);

    void set(const QList<NoteMark> &marks);
    const QList<NoteMark> &marks() const { return m_marks; }
    // The text of the notes whose lines are within a few pixels of a point of
    // the plot (as last drawn); empty when none.
    QString textAt(const QPoint &pixel) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCustomPlot *m_plot;
    QList<NoteMark> m_marks;
    QList<QCPItemStraightLine *> m_lines;
};
