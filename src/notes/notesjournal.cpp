// SPDX-License-Identifier: GPL-3.0-or-later
#include "notesjournal.h"

#include "core/utctime.h"
#include "measure/csvitems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

// Keeps notes as CSV rows in monthly files and reads them back. On the writing side append turns a
// note into bytes, queues them with their file name and has writePending empty the queue in order;
// what the disk refuses stays queued for the next call. On the reading side readNotes walks the
// months, and splitLine and noteOf turn each line back into a note. Both sides share fileIn,
// header and the order of the columns, so changing one of these can leave existing files unread.
QString NotesJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/notes");
}

QStringList NotesJournal::columns()
{
    // row writes its items in this order and noteOf takes them by position, so the three must
    // change together.
    return {QStringLiteral("time"),    QStringLiteral("written"), QStringLiteral("id"),
            QStringLiteral("kind"),    QStringLiteral("who"),     QStringLiteral("text"),
            QStringLiteral("corrects")};
}

QByteArray NotesJournal::header()
{
    QStringList items;
    for (const QString &c : columns())
        items << CsvItems::textItem(c);
    return CsvItems::line(items).toUtf8();
}

QByteArray NotesJournal::row(const Note &n)
{
    // One row is one line, for whoever reads the file a line at a time.
    const auto text = [](QString s) {
        s.replace(u'\r', u' ').replace(u'\n', u' ');
        return CsvItems::textItem(s);
    };
    return CsvItems::line({CsvItems::textItem(utcText(n.at)),
                           CsvItems::textItem(utcText(n.written)), CsvItems::textItem(n.id),
                           CsvItems::textItem(NoteNames::kindName(n.kind)), text(n.who),
                           text(n.text), CsvItems::textItem(n.corrects)})
        .toUtf8();
}

QString NotesJournal::fileIn(const QString &folder, const QDateTime &at)
{
    // The month is the UTC one: a note about 23:30 on 31 December 2026 at five hours behind UTC
    // goes to 2027-01.csv.
    return folder + u'/' + at.toUTC().toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".csv");
}

NotesJournal::NotesJournal(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder)
{
}

bool NotesJournal::append(const Note &note)
{
    // Queued before the write, so that rows refused earlier go out first. Past MaxPending the
    // oldest row is dropped, which bounds the queue while the disk keeps refusing.
    m_pending.append({fileIn(m_folder, note.at), row(note)});
    if (m_pending.size() > MaxPending)
        m_pending.removeFirst();
    QString reason;
    if (writePending(&reason)) {
        if (m_failing) {
            m_failing = false;
            emit recovered();
        }
        return true;
    }
    if (!m_failing) {
        m_failing = true;
        emit failed(reason);
    }
    return false;
}

bool NotesJournal::cutTornTail(QString *reason)
{
    // A writer killed inside a write leaves part of a row after the last
    // line end; the row was never told written, so it goes. Notes are few:
    // the file is read whole.
    QFile f(m_file.fileName());
    if (!f.open(QIODevice::ReadOnly)) {
        *reason = f.errorString();
        return false;
    }
    const QByteArray all = f.readAll();
    // With 120 bytes and the last line end at index 99, end is 100 and 20 bytes go. With no line
    // end at all lastIndexOf gives -1, end is 0 and the file is emptied; writePending then finds
    // size 0 and writes the header again.
    const qint64 end = all.lastIndexOf('\n') + 1;
    if (end == all.size())
        return true;
    return m_file.truncate(end, reason);
}

bool NotesJournal::writePending(QString *reason)
{
    while (!m_pending.isEmpty()) {
        const Row &r = m_pending.first();
        // The file stays open between rows of the same month; a note about another month closes it
        // and opens that month's.
        if (!m_file.isOpen() || m_file.fileName() != r.file) {
            m_file.close();
            if (!QDir().mkpath(m_folder)) {
                *reason = tr("The folder %1 could not be made.").arg(m_folder);
                return false;
            }
            const bool isNew = !QFileInfo::exists(r.file);
            if (!m_file.open(r.file, DurableAppend::Mode::Append, reason))
                return false;
            if (isNew && !DurableAppend::syncFolder(m_folder, reason)) {
                m_file.close();
                return false;
            }
            // Has to come before the first append, or the new row would run on from the torn one
            // and readNotes would lose both.
            if (!isNew && !cutTornTail(reason)) {
                m_file.close();
                return false;
            }
        }
        // The header goes with the first row, never alone after a crash.
        QByteArray bytes = r.bytes;
        if (QFileInfo(m_file.fileName()).size() == 0)
            bytes.prepend(header());
        if (!m_file.append(bytes, reason)) {
            // Closing makes the next try open the file again and so pass through cutTornTail, in
            // case part of the row got in. The row itself stays first in the queue.
            m_file.close();
            return false;
        }
        // r refers to this element and must not be used after it.
        m_pending.removeFirst();
    }
    return true;
}

namespace {

// A line's items, quotes taken off; nullopt when a quote is left open or
// text follows a closing quote.
std::optional<QStringList> splitLine(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        QByteArray bytes;
        if (i < n && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= n)
                    return std::nullopt;
                // A doubled quote stands for one quote, a single one ends the item: "a ""b""",c
                // gives a "b" and c.
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        bytes += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                bytes += line[i++];
            }
            if (i < n && line[i] != ',')
                return std::nullopt;
        } else {
            const qsizetype comma = line.indexOf(',', i);
            // After a comma that ends the line, i equals n for one more round, which adds an empty
            // item.
            const qsizetype stop = comma < 0 ? n : comma;
            bytes = line.sliced(i, stop - i).toByteArray();
            i = stop;
        }
        items.append(QString::fromUtf8(bytes));
        if (i >= n)
            break;
        ++i; // the comma
    }
    return items;
}

std::optional<Note> noteOf(const QStringList &items)
{
    if (items.size() != NotesJournal::columns().size())
        return std::nullopt;
    Note n;
    n.at = fromUtcText(items[0]);
    n.written = fromUtcText(items[1]);
    n.id = items[2];
    const std::optional<NoteKind> kind = NoteNames::kindFromName(items[3]);
    if (!n.at.isValid() || !n.written.isValid() || n.id.isEmpty() || !kind)
        return std::nullopt;
    n.kind = *kind;
    n.who = items[4];
    n.text = items[5];
    n.corrects = items[6];
    return n;
}

} // namespace

NotesContents readNotes(const QString &folder, const QDateTime &from, const QDateTime &to,
                        const std::atomic<bool> *cancel)
{
    NotesContents contents;
    const QByteArray header = NotesJournal::header();
    QDate month = from.toUTC().date();
    // Starting on the 1st keeps addMonths from skipping a file: from 31 January it would step to
    // 28 February, which is past a last day of 3 February, and February would go unread.
    month = QDate(month.year(), month.month(), 1);
    const QDate last = to.toUTC().date();
    for (; month <= last; month = month.addMonths(1)) {
        QFile f(NotesJournal::fileIn(folder, QDateTime(month, QTime(0, 0), Qt::UTC)));
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly)) {
            contents.failures << f.fileName() + QStringLiteral(": ") + f.errorString();
            continue;
        }
        if (f.readLine() != header) {
            contents.failures << f.fileName() + QStringLiteral(": not a notes journal");
            continue;
        }
        while (!f.atEnd()) {
            // A cancelled read returns the notes gathered so far.
            if (cancel && cancel->load())
                return contents;
            const QByteArray line = f.readLine();
            // A line without its \r\n may be a row cut short, so it counts as damaged even where
            // its items could be split.
            const std::optional<QStringList> items =
                line.endsWith("\r\n") ? splitLine(line) : std::nullopt;
            const std::optional<Note> note = items ? noteOf(*items) : std::nullopt;
            if (!note) {
                ++contents.damagedLines;
                continue;
            }
            if (note->at >= from && note->at <= to)
                contents.notes.append(*note);
        }
    }
    return contents;
}
