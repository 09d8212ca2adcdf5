// SPDX-License-Identifier: GPL-3.0-or-later
// The review window's alarm journals: read beside the log on a thread of
// their own, their intervals shaded behind the traces.
#include "reviewwindow.h"

#include "alarmlistwindow.h"
#include "alarms/alarmjournal.h"
#include "apptexts.h"
#include "link/operatordialogs.h"
#include "reviewplot.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QThread>
#include <memory>

namespace {
constexpr int BandAlpha = 56; // the traces stay readable through the shading
} // namespace

void ReviewWindow::askForJournal()
{
    if (!m_columns || m_journalReading)
        return;
    // The journal of the month the log starts in, where the program keeps
    // its journals; the operator may go elsewhere (a station's copy).
    const QDateTime start =
        QDateTime::fromSecsSinceEpoch(qint64(m_columns->firstTime()), Qt::UTC);
    const QString name =
        AlarmJournal(AlarmJournal::defaultFolder()).fileFor(start);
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
    auto contents = std::make_shared<AlarmJournalContents>();
    QThread *thread = QThread::create([files, contents] { *contents = readAlarmJournals(files); });
    thread->setObjectName(QStringLiteral("qev-journalread"));
    // The thread goes by itself, whether or not the window is still there.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, contents] { journalRead(*contents); });
    thread->start();
}

void ReviewWindow::journalRead(const AlarmJournalContents &contents)
{
    m_journalReading = false;
    findChild<QAction *>(QStringLiteral("mnuOpenJournal"))->setEnabled(true);
    if (!contents.failures.isEmpty())
        m_dialogs.message(contents.failures.join(u'\n'), AppTexts::OpenJournalTitle);
    m_journalFiles = contents.readFiles;
    m_transitions = contents.transitions;
    m_journalDamaged = contents.damagedLines;
    showIntervals();
    emit journalShown();
}

void ReviewWindow::showIntervals()
{
    m_intervals = ::alarmIntervals(m_transitions, m_columns->firstTime(), m_columns->lastTime());
    m_journal->setVisible(!m_journalFiles.isEmpty());
    QList<ReviewPlot::Band> bands;
    for (const AlarmInterval &i : std::as_const(m_intervals)) {
        QColor colour = priorityColor(i.priority);
        colour.setAlpha(BandAlpha);
        bands.append({i.from, i.to, colour});
    }
    m_plot->setBands(bands);
    QStringList names;
    for (const QString &f : std::as_const(m_journalFiles))
        names << QFileInfo(f).fileName();
    const QLocale locale;
    m_journal->setText(AppTexts::reviewJournal(names.join(QStringLiteral(", ")),
                                               locale.toString(m_intervals.size()),
                                               locale.toString(m_journalDamaged)));
    m_journal->setToolTip(m_journalFiles.join(u'\n'));
    updateReadout();
    m_plot->redraw();
}
