// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportpdf.h"

#include "reportdata.h"
#include "reportpage.h"

#include "alarms/alarmengine.h"
#include "review/logcolumns.h"

#include <QDateTime>
#include <QLocale>
#include <QPdfWriter>
#include <QTimeZone>
#include <cmath>

namespace {

// Draws a finished ReportSummary as a PDF onto a device the caller has opened. write() sets up the
// page, then calls one function per section, each drawing through the same ReportPage, so the
// order of calls is the order in the document. The figures come from the summary; the log columns
// are used only for the trend curves. Numbers follow the default locale and times are local. The
// caller decides what becomes of the output when write() returns an error text.
int decimalsOf(const QuantitySpec &spec)
{
    return spec.decimals == QuantityTable::NotFixed ? 3 : spec.decimals;
}

QString number(const QuantitySpec &spec, double v)
{
    return QLocale().toString(v, 'f', decimalsOf(spec));
}

// Whole seconds in local time; a fraction of a second is dropped.
QString localTime(double epochSeconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(epochSeconds))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// pH has no unit, and an empty cell in the table would look like a missing entry.
QString unitOf(const QuantitySpec &spec)
{
    const QString u = QString::fromUtf8(spec.unit);
    return u.isEmpty() ? QStringLiteral("pH") : u;
}

void figures(ReportPage &page, const ReportSummary &s)
{
    const QLocale locale;
    page.heading(QStringLiteral("Measurements"));
    page.text(QStringLiteral("Rows logged: %1 (%2 with a value missing); they cover %3 of %4.")
                  .arg(s.rowsLogged)
                  .arg(s.rowsWithGaps)
                  .arg(ReportPdf::duration(s.loggedSeconds), ReportPdf::duration(s.to - s.from)));
    // Offsets in points from the left margin, one per item below: row() stops at the shorter of
    // the two lists, so a new column needs an entry in both. The widest room is left for the
    // limits at the end.
    const QList<double> columns{0, 85, 120, 160, 215, 270, 325};
    page.row(columns,
             {QStringLiteral("Quantity"), QStringLiteral("Unit"), QStringLiteral("Rows"),
              QStringLiteral("Minimum"), QStringLiteral("Maximum"), QStringLiteral("Mean"),
              QStringLiteral("Time beyond limits")},
             true);
    for (const QuantitySummary &q : s.quantities) {
        const QuantitySpec &spec = quantitySpec(q.quantity);
        QStringList beyond;
        // One line per limit, joined with line breaks further down. That works only in the last
        // column, because row() takes its height from the last item.
        for (const QuantitySummary::Beyond &b : q.beyond)
            beyond << QStringLiteral("%1 %2: %3")
                          .arg(AlarmNames::limitName(b.limit), number(spec, b.value),
                               ReportPdf::duration(b.seconds));
        // Minimum, maximum and mean are plain zeros when there was no value; a dash keeps them
        // from being read as measurements.
        const bool any = q.rows > 0;
        page.row(columns,
                 {QString::fromUtf8(spec.reviewName), unitOf(spec), QString::number(q.rows),
                  any ? number(spec, q.min) : QStringLiteral("-"),
                  any ? number(spec, q.max) : QStringLiteral("-"),
                  any ? number(spec, q.mean) : QStringLiteral("-"),
                  beyond.isEmpty() ? QStringLiteral("no limits") : beyond.join(u'\n')},
                 false);
    }
}

void line(ReportPage &page, const ReportSummary &s)
{
    page.heading(QStringLiteral("The line"));
    // With the alarm off the journal holds no losses to count, and the figures would claim the
    // line was available for 100 % of the period.
    if (!s.line.known) {
        page.text(QStringLiteral("Not watched: the line-lost alarm is off."));
        return;
    }
    page.text(QStringLiteral("Available %1 % of the period; lost %2 times for %3 in all; %4 "
                             "reconnects.")
                  .arg(QLocale().toString(s.line.availability * 100, 'f', 2))
                  .arg(s.line.losses)
                  .arg(ReportPdf::duration(s.line.lostSeconds))
                  .arg(s.line.reconnects));
}

void alarms(ReportPage &page, const ReportSummary &s)
{
    page.heading(QStringLiteral("Alarms"));
    qint64 raised = 0;
    // An alarm that was raised and then returned gives one raised alarm but two journal rows, so
    // the two numbers usually differ.
    for (const AlarmTransition &t : s.alarms)
        raised += t.event == AlarmEvent::Raised ? 1 : 0;
    page.text(QStringLiteral("Alarms raised: %1; journal rows in the period: %2.")
                  .arg(raised)
                  .arg(s.alarms.size()));
    // The counts above already say there were none; a table header with nothing under it is left
    // out.
    if (s.alarms.isEmpty())
        return;
    const QList<double> columns{0, 110, 215, 320, 370, 440};
    page.row(columns,
             {QStringLiteral("Time"), QStringLiteral("Tag"), QStringLiteral("Event"),
              QStringLiteral("Priority"), QStringLiteral("Value"), QStringLiteral("Limit")},
             true);
    const QLocale locale;
    // A transition without a value or limit gets an empty cell rather than a 0.
    const auto value = [&locale](const std::optional<double> &v) {
        return v ? locale.toString(*v, 'g', 7) : QString();
    };
    for (const AlarmTransition &t : s.alarms) {
        page.row(columns,
                 {localTime(double(t.at.toSecsSinceEpoch())), t.tag, AlarmNames::eventName(t.event),
                  AlarmNames::priorityName(t.priority), value(t.value), value(t.limit)},
                 false);
    }
}

// What the operators noted at the tank, as they put it right last.
void notes(ReportPage &page, const ReportSummary &s)
{
    page.heading(QStringLiteral("Notes"));
    page.text(QStringLiteral("Notes: %1.").arg(s.notes.size()));
    if (s.notes.isEmpty())
        return;
    const QList<double> columns{0, 110, 190, 250};
    page.row(columns,
             {QStringLiteral("Time"), QStringLiteral("Kind"), QStringLiteral("Who"),
              QStringLiteral("Note")},
             true);
    // Each note appears once, in its latest wording. The text goes last in the row because it may
    // contain line breaks, which only the last item has room for.
    for (const ShownNote &n : s.notes) {
        const QString text =
            n.corrected ? n.current.text + QStringLiteral(" [corrected]") : n.current.text;
        // The time is that of the note as first written, while kind, author and text come from its
        // current version, so a correction does not move the note in time.
        page.row(columns,
                 {localTime(double(n.note.at.toSecsSinceEpoch())),
                  NoteNames::kindText(n.current.kind), n.current.who, text},
                 false);
    }
}

} // namespace

namespace ReportPdf {

// Hours, minutes and seconds, rounded to the nearest second; the hours run on past a day. 3725.4 s
// gives 1:02:05 and 90000 s gives 25:00:00. A negative length is shown as 0:00:00.
QString duration(double seconds)
{
    const auto total = qint64(std::llround(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Returns nothing on success and the reason otherwise. By then part of the PDF may already be in
// `out`, so the caller has to discard it on an error.
std::optional<QString> write(QIODevice &out, const ReportRequest &request,
                             const ReportSummary &summary, const LogColumns &rows)
{
    QPdfWriter writer(&out);
    // Size, margins and resolution must be set before the ReportPage is made, since it measures
    // the page in its constructor and keeps the result.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(72); // one unit a point
    writer.setTitle(request.title);
    writer.setCreator(QStringLiteral("qev"));
    // Declared after the writer so that it is destroyed first: its painter must not outlive the
    // device it draws on.
    ReportPage page(writer);
    // The painter is inactive when it could not begin on the writer; nothing may be drawn then.
    if (!page.isActive())
        return QStringLiteral("The PDF could not be started.");
    page.title(request.station.isEmpty()
                   ? request.title
                   : QStringLiteral("%1: %2").arg(request.station, request.title));
    // The start is also given in UTC, so the local times in the report can be placed without
    // knowing the station's time zone.
    page.text(QStringLiteral("From %1 to %2 (local time; UTC %3)")
                  .arg(localTime(summary.from), localTime(summary.to),
                       QDateTime::fromSecsSinceEpoch(qint64(summary.from), Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    figures(page, summary);
    page.heading(QStringLiteral("Trend"));
    page.trend(rows, summary);
    line(page, summary);
    page.heading(QStringLiteral("Calibration"));
    for (const QString &l : summary.calibration)
        page.text(l);
    alarms(page, summary);
    notes(page, summary);
    // The section appears only when something was skipped, and tells the reader that the figures
    // above may rest on incomplete input.
    if (summary.damagedLogLines > 0 || summary.damagedJournalLines > 0 ||
        !summary.unreadFiles.isEmpty()) {
        page.heading(QStringLiteral("Not read"));
        if (summary.damagedLogLines > 0)
            page.text(QStringLiteral("Damaged log lines skipped: %1").arg(summary.damagedLogLines));
        if (summary.damagedJournalLines > 0)
            page.text(QStringLiteral("Damaged journal lines skipped: %1")
                          .arg(summary.damagedJournalLines));
        for (const QString &f : summary.unreadFiles)
            page.text(f);
    }
    // Ends the painter, which completes the document in `out`. It must come after the last section
    // and before the caller commits the file; a page change that failed on the way shows up here
    // too.
    if (!page.finish())
        return QStringLiteral("The PDF could not be written.");
    return std::nullopt;
}

} // namespace ReportPdf
