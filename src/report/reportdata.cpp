// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportdata.h"

#include "alarms/alarmjournalreader.h"
#include "core/utctime.h"
#include "review/logcolumns.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Boils the log rows, the alarm journal and the calibration down to the figures a report prints.
// summarise() leads: it settles the range of rows once and gives the same range to summariseColumn
// for each logged quantity, so their counts and times agree. lineSummary works from the journal
// alone and calibrationLines from the request's JSON. Nothing is kept between calls. The notes and
// the count of damaged log lines stay at their defaults here, for the caller to fill in
// afterwards.
bool beyond(AlarmLimit limit, double limitValue, double v)
{
    // At the limit or further out, as the alarms judge it.
    return limit == AlarmLimit::HH || limit == AlarmLimit::H ? v >= limitValue : v <= limitValue;
}

// One pass over rows first to end (exclusive). A NaN is a missing value and is left out of every
// figure. The mean is per row, not weighted by time, while the time beyond a limit is summed from
// each row's step.
QuantitySummary summariseColumn(const QuantitySpec &spec, const LogColumns &rows, std::size_t first,
                                std::size_t end, double periodEnd,
                                const AlarmDefinitions &definitions)
{
    QuantitySummary s;
    s.quantity = spec.quantity;
    const auto column = static_cast<LogColumn>(spec.logColumn);
    // The litres' limits judge how fast the total grows, not the total.
    if (!spec.alarmOnHourlyRate) {
        // Each limit found gets its entry at zero seconds first, so a limit that was not reached
        // still appears in the report.
        for (int l = 0; l < AlarmLimitCount; ++l) {
            if (const LimitDefinition *d = definitions.find(spec.quantity, AlarmLimit(l)))
                s.beyond.push_back({d->limit, d->value, 0});
        }
    }
    double sum = 0;
    double lastStep = 0;
    for (std::size_t r = first; r < end; ++r) {
        const double next = r + 1 < end ? rows.time(r + 1) : periodEnd;
        // Rows 10 s apart count 10 s each; a row followed by a gap of 600 s counts 60 s.
        double step = std::min(next - rows.time(r), ReportData::MaxRowSeconds);
        // The last row counts as long as the one before it did.
        if (r + 1 == end && r > first)
            step = std::min(step, lastStep);
        // Set before the NaN test, so a row without this value still sets the bound for the last
        // row. With steps of 10 s, a last row 45 s before the period's end counts 10 s.
        lastStep = step;
        const float f = rows.value(column, r);
        if (std::isnan(f))
            continue;
        const double v = floatValue(f);
        // The first value seeds both ends; starting from the default 0 would give a pH that stayed
        // near 7 a minimum of 0.
        if (s.rows == 0) {
            s.min = s.max = v;
        } else {
            s.min = std::min(s.min, v);
            s.max = std::max(s.max, v);
        }
        ++s.rows;
        sum += v;
        // Every limit is judged on its own: with H at 8 and HH at 9, a 10 s row at 9.2 adds 10 s
        // to both.
        for (QuantitySummary::Beyond &b : s.beyond) {
            if (beyond(b.limit, b.value, v))
                b.seconds += step;
        }
    }
    // Without values the mean stays 0, so readers must look at rows before they show it.
    if (s.rows > 0)
        s.mean = sum / double(s.rows);
    return s;
}

// Takes all the journal's transitions, not just the period's: a loss that began earlier still has
// to count from the period's start.
LineSummary lineSummary(const ReportRequest &request, const QList<AlarmTransition> &all,
                        double from, double to)
{
    LineSummary line;
    const QString tag = AlarmNames::conditionName(SystemCondition::LineLost);
    for (const SystemDefinition &d : request.definitions.system) {
        if (d.condition == SystemCondition::LineLost)
            line.known = d.enabled;
    }
    QList<AlarmTransition> lineRows;
    for (const AlarmTransition &t : all) {
        if (t.tag == tag)
            lineRows.push_back(t);
    }
    for (const AlarmInterval &i : alarmIntervals(lineRows, from, to)) {
        // Only the part inside the period counts as lost. For a period of 0 to 86400, a loss from
        // -600 to 1800 adds 1800 s and one reconnect, but no new loss.
        const double a = std::max(i.from, from);
        const double b = std::min(i.to, to);
        if (b > a)
            line.lostSeconds += b - a;
        if (i.from >= from && i.from < to && !i.continued)
            ++line.losses;
        if (!i.open && i.to >= from && i.to < to)
            ++line.reconnects;
    }
    // 864 s lost in a day of 86400 s gives 0.99. An empty period keeps the default of 1 rather
    // than dividing by zero.
    if (to > from)
        line.availability = std::clamp(1 - line.lostSeconds / (to - from), 0.0, 1.0);
    return line;
}

} // namespace

namespace ReportData {

ReportSummary summarise(const ReportRequest &request, const LogColumns &rows,
                        const AlarmJournalContents &journal)
{
    ReportSummary s;
    s.from = double(request.from.toSecsSinceEpoch());
    s.to = double(request.to.toSecsSinceEpoch());
    const std::size_t first = rows.isEmpty() ? 0 : rows.lowerBound(s.from);
    const std::size_t end = rows.isEmpty() ? 0 : rows.lowerBound(s.to);
    // The indexes are unsigned, so a period that ends before it starts would wrap round to a huge
    // count without this test.
    s.rowsLogged = qint64(end > first ? end - first : 0);
    double lastStep = 0;
    for (std::size_t r = first; r < end; ++r) {
        const double next = r + 1 < end ? rows.time(r + 1) : s.to;
        // Weighs rows exactly as summariseColumn does; change both together, or the time beyond a
        // limit could exceed the time logged.
        double step = std::min(next - rows.time(r), MaxRowSeconds);
        if (r + 1 == end && r > first)
            step = std::min(step, lastStep);
        lastStep = step;
        s.loggedSeconds += step;
        for (std::size_t c = 0; c < LogColumnCount; ++c) {
            if (std::isnan(rows.value(LogColumn(c), r))) {
                ++s.rowsWithGaps;
                // One missing value is enough: a row counts once however many of its columns are
                // empty.
                break;
            }
        }
    }
    for (const QuantitySpec &spec : Quantities) {
        if (spec.logColumn != QuantityTable::NotLogged)
            s.quantities.push_back(
                summariseColumn(spec, rows, first, end, s.to, request.definitions));
    }
    for (const AlarmTransition &t : journal.transitions) {
        const double at = double(t.at.toSecsSinceEpoch());
        // The start is included and the end is not, so a transition on the boundary between two
        // consecutive reports appears in one of them only.
        if (at >= s.from && at < s.to && t.event != AlarmEvent::DefinitionChanged)
            s.alarms.push_back(t);
    }
    s.line = lineSummary(request, journal.transitions, s.from, s.to);
    s.calibration = calibrationLines(request.calibration, request.to);
    s.damagedJournalLines = journal.damagedLines;
    s.unreadFiles = journal.failures;
    return s;
}

QStringList calibrationLines(const std::optional<QByteArray> &payload, const QDateTime &at)
{
    if (!payload)
        return {QStringLiteral("No calibration recorded.")};
    const QJsonObject o = QJsonDocument::fromJson(*payload).object();
    const QLocale locale;
    const QDateTime date = fromUtcText(o.value(QStringLiteral("date")).toString());
    const QDateTime due = fromUtcText(o.value(QStringLiteral("due")).toString());
    const QString when = QStringLiteral("yyyy-MM-dd HH:mm");
    QStringList lines;
    lines << QStringLiteral("Electrode %1, calibrated %2 (%3)")
                 .arg(o.value(QStringLiteral("electrode")).toString(),
                      date.toLocalTime().toString(when),
                      o.value(QStringLiteral("verdict")).toString());
    lines << QStringLiteral("Slope %1 %, offset %2 mV")
                 .arg(locale.toString(o.value(QStringLiteral("slope_percent")).toDouble(), 'f', 2),
                      locale.toString(o.value(QStringLiteral("offset_mv")).toDouble(), 'f', 2));
    // Judged against the report's end, not the clock, so a report on a past period reads the same
    // whenever it is made. A due time equal to the end is already overdue.
    if (due.isValid())
        lines << (due <= at ? QStringLiteral("Overdue since %1") : QStringLiteral("Due %1"))
                     .arg(due.toLocalTime().toString(when));
    return lines;
}

} // namespace ReportData
