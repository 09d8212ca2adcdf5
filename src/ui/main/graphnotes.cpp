// SPDX-License-Identifier: GPL-3.0-or-later
// The trend graph's notes: a line at each, its text on hover.
#include "graph.h"

#include <qcustomplot.h>

void Graph::setNotes(const QList<NoteMark> &notes)
{
    if (!m_notes)
        m_notes = new NoteMarks(m_plot);
    m_notes->set(notes);
}

QList<NoteMark> Graph::notes() const
{
    return m_notes ? m_notes->marks() : QList<NoteMark>();
}

QString Graph::noteTextAt(const QPoint &pixel) const
{
    return m_notes ? m_notes->textAt(m_plot->mapFrom(this, pixel)) : QString();
}
