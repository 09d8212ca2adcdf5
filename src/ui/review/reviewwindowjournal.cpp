// SPDX-License-Identifier: GPL-3.0-or-later
// The review window's alarm journals: read beside the log on a thread of
// their own, their intervals shaded behind the traces.
#include "reviewwindow.h"

#include "alarms/alarmjournal.h"
#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "core/workerthread.h"
#include "notes/notesjournal.h"
#include "reviewplot.h"
#include "ui/common/prioritycolor.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <memory>

void ReviewWindow::askForJournal()
{
    if (!m_columns || m_journalReading)
        return;
    // The journal of the month the log starts in, where the program keeps
    // its journals; the operator may go elsewhere (a station's copy).
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(m_columns->firstTime()), Qt::UTC);
    const QString name = AlarmJournal::fileIn(AlarmJournal::defaultFolder(), start);
    const QString chosen = m_dialogs.openFileName(
        {AppTexts::OpenJournalTitle, AppTexts::JournalFileFilter, name, false});
    if (!chosen.isEmpty())
        openJournal(chosen);
}

void ReviewWindow::openJournal(const QString &fileName)
{
    if (!m_columns || m_journalReading)
        return;
    // All of them read again: a journal the program is still writing has
    // grown meanwhile, and rows read twice count once.
    QStringList files = m_journalFiles;
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (!files.contains(path))
        files << path;
    m_journalReading = true;
    findChild<QAction *>(QStringLiteral("mnuOpenJournal"))->setEnabled(false);
    struct Read
    {
        AlarmJournalContents contents;
        QList<AlarmInterval> intervals;
        QList<Note> notes;
    };
    auto read = std::make_shared<Read>();
    const double begin = m_columns->firstTime();
    const double end = m_columns->lastTime();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The window waits for the thread as it goes; cancelled, it stops
    // between two lines of a journal.
    m_journalThread = std::make_unique<WorkerThread>(QStringLiteral("qev-journalread"));
    m_journalCancel = cancel;
    m_journalThread->post([files, read, begin, end, cancel] {
        read->contents = readAlarmJournals(files, cancel.get());
        read->intervals = ::alarmIntervals(read->contents.transitions, begin, end);
        // The notes beside each journal, once each folder.
        QStringList folders;
        for (const QString &f : files) {
            const QString folder = notesFolderBeside(f);
            if (folders.contains(folder))
                continue;
            folders << folder;
            const auto at = [](double t) {
                return QDateTime::fromMSecsSinceEpoch(qint64(t * 1000), Qt::UTC);
            };
            read->notes += readNotes(folder, at(begin), at(end), cancel.get()).notes;
        }
    });
    m_journalThread->stop();
    m_journalThread->whenEnded(this, [this, read] {
        m_notes = shownNotes(read->notes);
        journalRead(read->contents, read->intervals);
    });
    m_journalThread->start();
}

QThread *ReviewWindow::journalThread() const
{
    return m_journalThread ? m_journalThread->thread() : nullptr;
}

void ReviewWindow::journalRead(const AlarmJournalContents &contents,
                               const QList<AlarmInterval> &intervals)
{
    m_journalReading = false;
    findChild<QAction *>(QStringLiteral("mnuOpenJournal"))->setEnabled(true);
    if (!contents.failures.isEmpty())
        m_dialogs.message(contents.failures.join(u'\n'), AppTexts::OpenJournalTitle);
    m_journalFiles = contents.readFiles;
    m_journalDamaged = contents.damagedLines;
    m_intervals = intervals;
    showIntervals();
    emit journalShown();
}

void ReviewWindow::showIntervals()
{
    m_journal->setVisible(!m_journalFiles.isEmpty());
    QList<ReviewPlot::Band> bands;
    bands.reserve(m_intervals.size());
    // A lane for each priority, the highest on top.
    for (const AlarmInterval &i : std::as_const(m_intervals))
        bands.append({i.from, i.to, priorityColor(i.priority), int(i.priority)});
    m_plot->setBands(bands);
    QStringList names;
    for (const QString &f : std::as_const(m_journalFiles))
        names << QFileInfo(f).fileName();
    const QLocale locale;
    m_journal->setText(AppTexts::reviewJournal(
                           names.join(QStringLiteral(", ")), locale.toString(m_intervals.size()),
                           m_journalDamaged > 0 ? locale.toString(m_journalDamaged) : QString()) +
                       QStringLiteral("; %1 note(s)").arg(locale.toString(m_notes.size())));
    showNotes();
    m_journal->setToolTip(m_journalFiles.join(u'\n'));
    updateReadout();
    m_plot->redraw();
}
