// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportmaker.h"

#include "reportpdf.h"

#include "alarms/alarmjournalreader.h"
#include "core/fileonly.h"
#include "notes/notesjournal.h"
#include "review/logcolumns.h"
#include "review/logparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <vector>

namespace {
// Makes a report file from a request, and offers the helpers that pick its input files and its
// name. make() reads the logs into one set of columns, then the alarm journal, has ReportData
// summarise both, adds the notes, and only then opens the output and has ReportPdf draw it. Input
// files that fail to open do not stop the report; their names travel in the summary and are
// printed. Only a failure to write the output sets an error.
constexpr qint64 PieceBytes = 1 << 20;

// Every file's rows into one set of columns; a file that cannot be opened
// is named in failures.
void readLogs(const QStringList &files, const QDate &fallback, LogColumns &columns,
              QStringList &failures, qint64 &damaged)
{
    // One buffer of 1 MiB serves all files, so a log's text is not held whole however long it is.
    std::vector<char> piece(static_cast<std::size_t>(PieceBytes));
    for (const QString &name : files) {
        QFile file(name);
        QString reason;
        if (!openFileOnly(file, reason)) {
            failures << QStringLiteral("%1: %2").arg(name, reason);
            continue;
        }
        // A new parser for each file starts its counts at zero, which the test below relies on;
        // the rows still go into the shared columns.
        LogParser parser(columns, fallback);
        bool ours = true;
        for (;;) {
            const qint64 n = file.read(piece.data(), PieceBytes);
            if (n <= 0)
                break;
            parser.feed(piece.data(), std::size_t(n));
            // A file whose first piece is neither header nor row is no log
            // of ours that happens to sit beside them.
            if (parser.summary().rows == 0 && parser.summary().headers == 0) {
                ours = false;
                break;
            }
        }
        parser.finish();
        // The lines of a foreign file are not counted, or it would show up in the report as a
        // damaged log.
        if (ours)
            damaged += parser.summary().damagedLines;
    }
    // Once, after the last file, because all files fill the same columns.
    columns.finish();
}
} // namespace

namespace Reports {

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/reports");
}

QStringList logFilesIn(const QString &folder, const QString &suffix, const QDateTime &since)
{
    QStringList files;
    // QDir takes an empty path as the current directory, which would then be searched for logs.
    if (folder.isEmpty())
        return files;
    const QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        // suffix() is what follows the last dot, without the dot: "csv" matches both "tank.csv"
        // and "tank.old.CSV".
        if (!suffix.isEmpty() && f.suffix().compare(suffix, Qt::CaseInsensitive) != 0)
            continue;
        if (f.lastModified() >= since)
            files << f.absoluteFilePath();
    }
    return files;
}

QStringList journalFilesFor(const QString &folder, const QDateTime &from, const QDateTime &to)
{
    QStringList files;
    const QDate last = to.toUTC().date();
    QDate month = from.toUTC().date().addMonths(-1);
    // Set to the first so the comparison with last works by month. For 31 March to 2 April the
    // start is 28 February; stepping from the 28th would reach 28 April, past 2 April, and miss
    // April's file. From the 1st it takes February, March and April.
    month = QDate(month.year(), month.month(), 1);
    for (; month <= last; month = month.addMonths(1)) {
        const QString f = QDir(folder).filePath(month.toString(QStringLiteral("yyyy-MM")) +
                                                QStringLiteral(".csv"));
        // A month without a file is passed over and not reported as unread.
        if (QFileInfo(f).isFile())
            files << f;
    }
    return files;
}

QString fileName(const ReportRequest &request)
{
    const QString form = QStringLiteral("yyyy-MM-dd-HHmm");
    QString station = request.station;
    // The name becomes part of a file name, so a slash must not start a folder: "Tank 4/A" gives
    // "Tank_4_A".
    station.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return QStringLiteral("%1-report-%2-%3.pdf")
        .arg(station.isEmpty() ? QStringLiteral("qev") : station,
             request.from.toLocalTime().toString(form), request.to.toLocalTime().toString(form));
}

// An empty error means the file is in place. The path, the rows and the alarm count are set before
// writing starts, so they are filled in even when it fails.
Made make(const ReportRequest &request, const QString &path)
{
    Made made;
    made.path = path;
    LogColumns columns;
    QStringList failures;
    qint64 damaged = 0;
    readLogs(request.logFiles, request.from.toLocalTime().date(), columns, failures, damaged);
    AlarmJournalContents journal = readAlarmJournals(request.journalFiles);
    // Merged before summarise(), which copies this list into the summary; the logs' failures come
    // first.
    journal.failures = failures + journal.failures;
    ReportSummary summary = ReportData::summarise(request, columns, journal);
    // Has to follow summarise(), which returns a fresh summary with this count at zero.
    summary.damagedLogLines = damaged;
    if (!request.notesFolder.isEmpty()) {
        const NotesContents notes = readNotes(request.notesFolder, request.from, request.to);
        summary.notes = shownNotes(notes.notes);
        summary.damagedJournalLines += notes.damagedLines;
        summary.unreadFiles += notes.failures;
    }
    made.rows = summary.rowsLogged;
    for (const AlarmTransition &t : summary.alarms)
        made.alarmsRaised += t.event == AlarmEvent::Raised ? 1 : 0;

    // Succeeds when the folder already exists. It has to exist before the open, since QSaveFile
    // puts its temporary file there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        made.error =
            QStringLiteral("The folder %1 could not be made.").arg(QFileInfo(path).absolutePath());
        return made;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        made.error = out.errorString();
        return made;
    }
    if (const std::optional<QString> why = ReportPdf::write(out, request, summary, columns)) {
        // Drops the partial PDF; a report already at this path stays as it was.
        out.cancelWriting();
        made.error = *why;
        return made;
    }
    // Only here does the new file take the name, so an error at this point also means no report
    // was written.
    if (!out.commit())
        made.error = out.errorString();
    return made;
}

} // namespace Reports
