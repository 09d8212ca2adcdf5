// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workerthread.h"
#include "notes/note.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

struct StationCore;
class NoteDialog;
class NotesJournal;

// The operators' notes: Station > Note... asks for one, the notes journal
// keeps it on its own thread, the trend graph marks it, and it goes out to
// be published. The notes of the trend's 24 hours are read back at the start.
class StationNotes : public QObject
{
    Q_OBJECT
public:
    // folder: where the journal goes; empty for the operator's own.
    explicit StationNotes(StationCore &station, const QString &folder = {},
                          QObject *parent = nullptr);
    ~StationNotes() override;

    // The journal's thread, and the last day's notes read back onto the trend.
    void start();
    // Writes a note: into the journal, onto the trend, out to publishing.
    void write(const Note &note);
    // The notes known to this run (read back and written), as written.
    const QList<Note> &notes() const { return m_notes; }
    NoteDialog *dialog() const;
    void showDialog();
    void closeWindow();
    // The journal's last rows written and its thread gone.
    void end();

    // A note as it is published.
    static QByteArray json(const Note &note);

signals:
    void noteToPublish(const QDateTime &at, const QByteArray &json);
    // The notes read back at the start are on the trend.
    void restored();

private:
    void showOnTrend();

    StationCore &m_station;
    NotesJournal *m_journal; // lives on m_thread
    WorkerThread m_thread;
    std::unique_ptr<WorkerThread> m_reader;
    QList<Note> m_notes;
    QPointer<NoteDialog> m_dialog;
    bool m_toldFailure = false;
};
