// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What an operator did at the tank that the readings will show: fed the
// fish, changed the water, serviced the probe, or anything else.
enum class NoteKind
{
    Feeding,
    WaterChange,
    Maintenance,
    Other,
};
inline constexpr int NoteKindCount = 4;

// One operator's note on the data. Never changed once written: a mistake is
// put right by a new note that names the one it corrects, both kept.
struct Note
{
    QString id;        // unique, given when it is written
    QDateTime at;      // the moment it is about (UTC); a correction takes its note's
    QDateTime written; // when it was entered (UTC)
    NoteKind kind = NoteKind::Other;
    QString text;
    QString who;      // the login name
    QString corrects; // the id of the note this one corrects; empty for none

    bool operator==(const Note &) const = default;
};

namespace NoteNames {
// "feeding", "water_change", "maintenance", "other": the stored and
// published words.
QString kindName(NoteKind kind);
std::optional<NoteKind> kindFromName(const QString &name);
// The words the operator reads: "Feeding", "Water change"...
QString kindText(NoteKind kind);
} // namespace NoteNames

// A new note, with an id of its own.
Note newNote(const QDateTime &at, const QDateTime &written, NoteKind kind, const QString &text,
             const QString &who, const QString &corrects = {});

// A note as it is to be read: the latest correction's kind and text in place
// of the note's own, its time the note's.
struct ShownNote
{
    Note note;    // the note as written first
    Note current; // what it says now (the note itself, or its last correction)
    bool corrected = false;
};

// The notes as they are to be shown, in time order: each correction in place
// of what it corrects (a correction of a correction too); a correction whose
// note is not among them stands for that note.
QList<ShownNote> shownNotes(const QList<Note> &notes);
// How a plot's hover tells it: "Feeding: 20 g flakes (ana, 03/01/2027 14:05)",
// "[corrected]" after a note put right; the time in the operator's locale.
QString shownText(const ShownNote &note);
