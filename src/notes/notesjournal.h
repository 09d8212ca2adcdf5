// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/durableappend.h"
#include "note.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>

// The operators' notes, one CSV row each, in a file per month (by the
// note's UTC time): <folder>/YYYY-MM.csv, UTF-8, a header line first, texts
// quoted with inner quotes doubled, times in UTC. Each row goes through the
// durable append: on the disk whole or not at all; a row torn by a writer
// killed inside it is cut off when the file is next opened, and a row the
// disk refused is kept and written before the next one. The failure is told
// once (failed), until a write gets through again (recovered). Lives on a
// thread of its own in the program; the tests call it directly.
class NotesJournal : public QObject
{
    Q_OBJECT
public:
    // $XDG_DATA_HOME/qev/notes (~/.local/share/qev/notes).
    static QString defaultFolder();
    static QByteArray header();
    static QByteArray row(const Note &note);
    static QStringList columns();
    static QString fileIn(const QString &folder, const QDateTime &at);
    static constexpr int MaxPending = 10'000;

    explicit NotesJournal(const QString &folder, QObject *parent = nullptr);
    QString folder() const { return m_folder; }

    bool append(const Note &note);

signals:
    void failed(const QString &reason);
    void recovered();

private:
    bool writePending(QString *reason);
    bool cutTornTail(QString *reason);

    QString m_folder;
    DurableAppend m_file;
    struct Row
    {
        QString file;
        QByteArray bytes;
    };
    QList<Row> m_pending;
    bool m_failing = false;
};

// What reading notes journals found.
struct NotesContents
{
    QList<Note> notes; // in the order read
    qint64 damagedLines = 0;
    QStringList failures;
};

// The notes of a folder's journal about times from `from` to `to` (the
// months between read whole; the notes outside left out). A file whose first
// line is not the header is refused; a line that is no row is skipped.
NotesContents readNotes(const QString &folder, const QDateTime &from, const QDateTime &to,
                        const std::atomic<bool> *cancel = nullptr);
