// SPDX-License-Identifier: GPL-3.0-or-later
#include "note.h"

#include "core/enumnames.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QUuid>
#include <algorithm>

namespace {
// Makes notes, names their kinds and folds corrections into what is shown. The stored words come
// from one table read in both directions, the operator's words from a translated switch. newNote
// stamps an id and UTC times; shownNotes follows those ids to turn notes into rows, and shownText
// puts one row into a line of text.
constexpr auto KindNames = enumNames<NoteKind>({{NoteKind::Feeding, "feeding"},
                                                {NoteKind::WaterChange, "water_change"},
                                                {NoteKind::Maintenance, "maintenance"},
                                                {NoteKind::Other, "other"}});
// Stops the build when NoteKindCount is raised without a word added to the table.
static_assert(KindNames.size() == NoteKindCount);
} // namespace

namespace NoteNames {
QString kindName(NoteKind kind)
{
    return KindNames.nameOf(kind);
}
std::optional<NoteKind> kindFromName(const QString &name)
{
    return KindNames.valueOf(name, Qt::CaseSensitive);
}
QString kindText(NoteKind kind)
{
    switch (kind) {
    case NoteKind::Feeding:
        return QCoreApplication::translate("Notes", "Feeding");
    case NoteKind::WaterChange:
        return QCoreApplication::translate("Notes", "Water change");
    case NoteKind::Maintenance:
        return QCoreApplication::translate("Notes", "Maintenance");
    case NoteKind::Other:
        return QCoreApplication::translate("Notes", "Other");
    }
    return {};
}
} // namespace NoteNames

Note newNote(const QDateTime &at, const QDateTime &written, NoteKind kind, const QString &text,
             const QString &who, const QString &corrects)
{
    Note n;
    n.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    n.at = at.toUTC();
    n.written = written.toUTC();
    n.kind = kind;
    n.text = text;
    n.who = who;
    n.corrects = corrects;
    return n;
}

QString shownText(const ShownNote &s)
{
    // Kind, text and name come from the latest correction, the time from the note written first.
    QString text = NoteNames::kindText(s.current.kind) + QStringLiteral(": ") + s.current.text +
                   QStringLiteral(" (") + s.current.who + QStringLiteral(", ") +
                   QLocale().toString(s.note.at.toLocalTime(), QLocale::ShortFormat) + u')';
    if (s.corrected)
        text += QStringLiteral(" [corrected]");
    return text;
}

QList<ShownNote> shownNotes(const QList<Note> &notes)
{
    // Maps each id to a place in shown, a correction's id to the row of the note it corrects. With
    // A, then B correcting A, then C correcting B, all three ids lead to row 0, whose current ends
    // as C. Places are kept, not pointers, because append can move the rows.
    QHash<QString, qsizetype> byId;
    QList<ShownNote> shown;
    // Corrections are written after what they correct: in the order written,
    // each finds its note (or the correction it corrects) already there.
    QList<Note> written = notes;
    std::stable_sort(written.begin(), written.end(),
                     [](const Note &a, const Note &b) { return a.written < b.written; });
    for (const Note &n : std::as_const(written)) {
        if (byId.contains(n.id))
            continue; // read twice
        const auto target = n.corrects.isEmpty() ? byId.end() : byId.find(n.corrects);
        if (target != byId.end()) {
            ShownNote &s = shown[*target];
            s.current = n;
            s.corrected = true;
            byId.insert(n.id, *target);
            continue;
        }
        // Comes before the append, while size() is still the place the new row will take.
        byId.insert(n.id, shown.size());
        shown.append({n, n, !n.corrects.isEmpty()});
    }
    // Moves the rows, so the places in byId no longer hold after it.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const ShownNote &a, const ShownNote &b) { return a.note.at < b.note.at; });
    return shown;
}
