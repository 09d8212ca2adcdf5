// SPDX-License-Identifier: GPL-3.0-or-later
// The review window's view of what was read: the traces drawn from the
// columns for the time range shown, zoom and pan, the cursor and its
// read-out, and the table Save Plot writes.
#include "reviewwindow.h"

#include "core/apptexts.h"
#include "measure/textforms.h"
#include "review/tracetexts.h"
#include "reviewplot.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <limits>

namespace {
constexpr double LeastSpan = 10; // s: the closest zoom
} // namespace

void ReviewWindow::showRows()
{
    m_progress->setVisible(false);
    m_cancel->setVisible(false);
    const QLocale locale;
    m_rows->setText(
        AppTexts::reviewRows(locale.toString(m_summary.rows), int(m_columns->runs().size())));
    QStringList damage;
    if (m_summary.damagedLines > 0)
        damage << AppTexts::reviewDamage(locale.toString(m_summary.damagedLines),
                                         m_summary.damagedLines == 1,
                                         locale.toString(m_summary.firstDamagedLine));
    if (m_summary.runsWithoutDate > 0)
        damage << AppTexts::reviewUndated(m_summary.runsWithoutDate);
    m_damage->setText(damage.join(QStringLiteral("; ")));
    m_damage->setVisible(!damage.isEmpty());

    for (const LogRun &run : m_columns->runs())
        m_plot->addRunMark(run.startTime);
    findChild<QAction *>(QStringLiteral("mnuSavePlot"))->setEnabled(true);
    findChild<QAction *>(QStringLiteral("mnuOpenJournal"))->setEnabled(true);
    showAll();
    m_plot->setFocus();
}

void ReviewWindow::setTimeRange(double from, double to)
{
    m_plot->setTimeRange(from, to);
}

void ReviewWindow::showAll()
{
    if (!m_columns)
        return;
    const double first = m_columns->firstTime();
    const double last = m_columns->lastTime();
    const double pad = std::max(30.0, (last - first) * 0.01);
    setTimeRange(first - pad, last + pad);
}

void ReviewWindow::timeRangeChanged()
{
    if (m_settingRange || !m_columns)
        return;
    // Never further out than the file and a little, never closer than
    // LeastSpan: everything else is empty paper.
    const double first = m_columns->firstTime();
    const double last = m_columns->lastTime();
    const double pad = std::max(30.0, (last - first) * 0.05);
    const double lowest = first - pad;
    const double highest = last + pad;
    const ReviewPlot::Range r = m_plot->timeRange();
    double span = std::clamp(r.size(), LeastSpan, highest - lowest);
    double lower = std::clamp(r.center() - span / 2, lowest, highest - span);
    m_settingRange = true;
    m_plot->setTimeRange(lower, lower + span);
    m_settingRange = false;

    const QString time = span < 3600 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    m_plot->setTimeFormat(span > 2 * 86400 ? QStringLiteral("d MMM\n") + time
                                           : time + QStringLiteral("\nd MMM yyyy"));
    refill();
}

void ReviewWindow::refill()
{
    if (!m_columns)
        return;
    const ReviewPlot::Range r = m_plot->timeRange();
    // The plot's width, not yet its axis rectangle's: that is laid out at
    // the next drawing, after this.
    const int pixels = std::max(1, m_plot->width());
    QVector<double> keys;
    QVector<double> values;
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        const auto c = static_cast<LogColumn>(i);
        if (!m_plot->isTraceShown(c))
            continue;
        m_columns->envelope(c, r.lower, r.upper, pixels, keys, values);
        // Each scale fits what its trace shows now.
        m_plot->setPoints(c, keys, values);
    }
    m_plot->redraw();
}

void ReviewWindow::setTraceShown(LogColumn c, bool shown)
{
    const std::size_t i = columnIndex(c);
    if (m_switches[i]->isChecked() != shown)
        m_switches[i]->setChecked(shown); // comes back here through toggled
    m_plot->setTraceShown(c, shown);
    refill();
    updateReadout();
}

void ReviewWindow::setCursorTime(double t)
{
    if (!m_columns)
        return;
    m_cursorTime = t;
    m_plot->showCursorAt(t);
    updateReadout();
    m_plot->redraw();
}

void ReviewWindow::updateReadout()
{
    if (!m_columns || !m_cursorTime) {
        m_readout->clear();
        return;
    }
    // The row in effect at the cursor: its own time and values.
    const std::size_t row = m_columns->rowAt(*m_cursorTime);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(m_columns->time(row)));
    QStringList parts{dateToText(DateValue{at.date(), at.time()})};
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        if (!m_plot->isTraceShown(static_cast<LogColumn>(i)))
            continue;
        const float v = m_columns->value(static_cast<LogColumn>(i), row);
        const QString value = std::isnan(v) ? QStringLiteral("-")
                                            : numberToText(floatValue(v)) + u' ' +
                                                  AppTexts::ReviewTraceUnits.at(qsizetype(i));
        parts << AppTexts::ReviewTraceNames.at(qsizetype(i)) + QStringLiteral(": ") + value;
    }
    if (!m_journalFiles.isEmpty()) {
        // At the cursor itself, not its row: an alarm may be shorter.
        QStringList tags;
        for (const AlarmInterval &i : std::as_const(m_intervals)) {
            if (i.from <= *m_cursorTime && *m_cursorTime < std::max(i.to, i.from + 1)) {
                // Where an edge is the journal's silence, not a row, it says so.
                QStringList about{AlarmNames::priorityName(i.priority)};
                if (i.continued)
                    about << AppTexts::ReviewRaisedBefore;
                if (i.open)
                    about << AppTexts::ReviewNoReturn;
                tags << i.tag + QStringLiteral(" (") + about.join(QStringLiteral(", ")) + u')';
            }
        }
        parts << AppTexts::ReviewAlarmsAt +
                     (tags.isEmpty() ? AppTexts::ReviewNoAlarms : tags.join(QStringLiteral(", ")));
    }
    m_readout->setText(parts.join(QStringLiteral("    ")));
}

void ReviewWindow::zoom(double factor)
{
    const ReviewPlot::Range r = m_plot->timeRange();
    const double half = r.size() * factor / 2;
    setTimeRange(r.center() - half, r.center() + half);
}

void ReviewWindow::pan(double fraction)
{
    const ReviewPlot::Range r = m_plot->timeRange();
    const double by = r.size() * fraction;
    setTimeRange(r.lower + by, r.upper + by);
}

QByteArray ReviewWindow::shownTable() const
{
    std::vector<LogColumn> shown;
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        if (m_plot->isTraceShown(static_cast<LogColumn>(i)))
            shown.push_back(static_cast<LogColumn>(i));
    }
    const ReviewPlot::Range r = m_plot->timeRange();
    return reviewCsv(*m_columns, r.lower, r.upper, shown);
}
