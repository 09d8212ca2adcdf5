// SPDX-License-Identifier: GPL-3.0-or-later
#include "notemarks.h"

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>
#include <qcustomplot.h>

namespace {
// How near the mouse must rest to a line, in pixels either side.
constexpr double NearPixels = 4;
} // namespace

// The plot is the parent, so it deletes this object; the event filter catches its tooltip events
// without a subclass of the plot.
NoteMarks::NoteMarks(QCustomPlot *plot) : QObject(plot), m_plot(plot)
{
    setObjectName(QStringLiteral("noteMarks"));
    plot->installEventFilter(this);
}

void NoteMarks::set(const QList<NoteMark> &marks)
{
    // removeItem deletes the line, so the pointers in m_lines dangle until the list is cleared.
    for (QCPItemStraightLine *line : std::as_const(m_lines))
        m_plot->removeItem(line);
    m_lines.clear();
    m_marks = marks;
    for (const NoteMark &m : marks) {
        // The constructor registers the line with the plot, which owns it from then on.
        auto *line = new QCPItemStraightLine(m_plot);
        line->setObjectName(QStringLiteral("noteMark"));
        line->setPen(QPen(QColor(0xff, 0xc0, 0x40), 1, Qt::DashLine));
        line->setSelectable(false);
        // x follows the time axis, while y is a fraction of the axis rectangle: 0 to 1 spans its
        // full height whatever the value range.
        line->point1->setTypeX(QCPItemPosition::ptPlotCoords);
        line->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
        line->point2->setTypeX(QCPItemPosition::ptPlotCoords);
        line->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
        line->point1->setCoords(m.x, 0);
        line->point2->setCoords(m.x, 1);
        m_lines << line;
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QString NoteMarks::textAt(const QPoint &pixel) const
{
    if (!m_plot->axisRect()->rect().contains(pixel))
        return {};
    QStringList texts;
    for (const NoteMark &m : m_marks) {
        // A line drawn at pixel 200 answers from 196 to 204; notes closer together than that are
        // shown together, one per line.
        if (std::abs(m_plot->xAxis->coordToPixel(m.x) - pixel.x()) <= NearPixels)
            texts << m.text;
    }
    return texts.join(u'\n');
}

bool NoteMarks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = textAt(help->pos());
        if (text.isEmpty()) {
            // Takes down the text of a note the mouse has since left.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, m_plot);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}
