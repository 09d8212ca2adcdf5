// SPDX-License-Identifier: GPL-3.0-or-later
// The review window's notes: read with the alarm journals, a line each on the
// plot with the text (its correction in place) on hover.
#include "reviewwindow.h"

#include "reviewplot.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

QString ReviewWindow::notesFolderBeside(const QString &journalFile)
{
    // The program keeps them side by side (qev/alarms, qev/notes), and so
    // does a station's copy of both.
    return QFileInfo(journalFile).absoluteDir().absoluteFilePath(QStringLiteral("../notes"));
}

void ReviewWindow::showNotes()
{
    QList<NoteMark> marks;
    for (const ShownNote &s : std::as_const(m_notes)) {
        marks.append({double(s.note.at.toMSecsSinceEpoch()) / 1000.0, shownText(s)});
    }
    m_plot->setNotes(marks);
}
