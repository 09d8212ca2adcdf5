// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationnotes.h"

#include "station.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "core/loginname.h"
#include "core/notices.h"
#include "core/utctime.h"
#include "notes/notesjournal.h"
#include "ui/main/frmmain.h"
#include "ui/main/graph.h"
#include "ui/notes/notedialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {
// How many of the latest notes the dialog offers to correct.
constexpr int CorrectableNotes = 20;
} // namespace

StationNotes::StationNotes(StationCore &station, const QString &folder, QObject *parent)
    : QObject(parent), m_station(station),
      m_journal(new NotesJournal(folder.isEmpty() ? NotesJournal::defaultFolder() : folder)),
      m_thread(QStringLiteral("notes journal"), m_journal)
{
    connect(&station.window, &frmMain::noteRequested, this, &StationNotes::showDialog);
    // Having this object as context brings a failure emitted on the journal's thread over to this
    // one, where notices can be told.
    connect(m_journal, &NotesJournal::failed, this, [this](const QString &reason) {
        m_station.notices.tell(NoticeSource::NotesJournal,
                               QStringLiteral("Notes cannot be written to %1: %2. They are kept "
                                              "until it works again.")
                                   .arg(m_journal->folder(), reason),
                               AppTexts::AppTitle);
    });
}

StationNotes::~StationNotes() = default;

void StationNotes::start()
{
    m_thread.start(QThread::LowPriority);
    // The day the trend keeps, read on a thread of its own: the notes there
    // go on the trend when it is done.
    auto read = std::make_shared<NotesContents>();
    const QDateTime to = m_station.clock.nowUtc();
    const QDateTime from = to.addSecs(-qint64(Graph::HistorySeconds));
    const QString folder = m_journal->folder();
    m_reader = std::make_unique<WorkerThread>(QStringLiteral("qev-notesread"));
    // The job has its own copies and a shared result, which is not looked at here until the thread
    // has ended, so it needs no lock.
    m_reader->post([read, folder, from, to] { *read = readNotes(folder, from, to); });
    // The one job is queued already, so the thread runs it and then ends, which is what sets off
    // the handler below.
    m_reader->stop();
    m_reader->whenEnded(this, [this, read] {
        // Notes written meanwhile came after.
        m_notes = read->notes + m_notes;
        showOnTrend();
        emit restored();
    });
    // Started after the handler is in place, so even a very quick read cannot end unnoticed.
    m_reader->start();
}

void StationNotes::write(const Note &note)
{
    // The note joins the list in memory first, so the trend and the publishing below do not wait
    // for the disk or depend on it.
    m_notes.append(note);
    NotesJournal *journal = m_journal;
    m_thread.post([journal, note] { journal->append(note); });
    showOnTrend();
    emit noteToPublish(note.written, json(note));
}

void StationNotes::showOnTrend()
{
    const QDateTime from = m_station.clock.nowUtc().addSecs(-qint64(Graph::HistorySeconds));
    QList<NoteMark> marks;
    for (const ShownNote &s : shownNotes(m_notes)) {
        // Only the trend leaves older notes out; they remain in m_notes and can still be
        // corrected.
        if (s.note.at < from)
            continue;
        marks.append({Graph::toAxisTime(s.note.at), shownText(s)});
    }
    // The marks are handed over as a whole list, so this can be called after each change without
    // tracking what was added.
    m_station.window.trendGraph().setNotes(marks);
}

void StationNotes::showDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    QList<NoteDialog::Correctable> correctable;
    const QList<ShownNote> shown = shownNotes(m_notes);
    const QLocale locale;
    // Walks back from the end and stops at the limit: of 25 shown notes, indexes 24 down to 5 are
    // offered.
    for (qsizetype i = shown.size() - 1; i >= 0 && correctable.size() < CorrectableNotes; --i) {
        const ShownNote &s = shown[i];
        // The id, kind and text are those of the current version, while the time is that of the
        // note it stands for.
        correctable.append(
            {s.current.id, locale.toString(s.note.at.toLocalTime(), QLocale::ShortFormat) +
                               QStringLiteral(" ") + NoteNames::kindText(s.current.kind) +
                               QStringLiteral(": ") + s.current.text});
    }
    m_dialog =
        new NoteDialog(loginName(), m_station.clock.nowUtc(), correctable, &m_station.window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QDialog::accepted, this, [this] {
        // Deletion on close is left to the event loop, so the dialog's fields can still be read
        // here.
        NoteDialog *d = m_dialog;
        const QString corrects = d->corrects();
        QDateTime at = d->at();
        // A correction stands where its note stands.
        for (const Note &n : std::as_const(m_notes)) {
            // The chosen time is replaced only when the id is found; a new note, with nothing to
            // correct, keeps the time from the dialog.
            if (!corrects.isEmpty() && n.id == corrects)
                at = n.at;
        }
        write(newNote(at, m_station.clock.nowUtc(), d->kind(), d->text(), loginName(), corrects));
    });
    // open() returns at once, so the note is written from the accepted handler and not after this
    // call.
    m_dialog->open();
}

NoteDialog *StationNotes::dialog() const
{
    return m_dialog.data();
}

void StationNotes::closeWindow()
{
    // Deleting the dialog does not accept it, so a note still being typed is dropped.
    delete m_dialog;
}

void StationNotes::end()
{
    // There is no reader if start() was never called.
    if (m_reader)
        m_reader->stop();
    m_thread.stop();
}

QByteArray StationNotes::json(const Note &n)
{
    QJsonObject o{{QStringLiteral("id"), n.id},
                  {QStringLiteral("at"), utcText(n.at)},
                  {QStringLiteral("written"), utcText(n.written)},
                  {QStringLiteral("kind"), NoteNames::kindName(n.kind)},
                  {QStringLiteral("text"), n.text},
                  {QStringLiteral("who"), n.who}};
    // The key is present only in a correction, so its absence marks a note that stands by itself.
    if (!n.corrects.isEmpty())
        o.insert(QStringLiteral("corrects"), n.corrects);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
