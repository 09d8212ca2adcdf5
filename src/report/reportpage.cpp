// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportpage.h"

#include "reportdata.h"

#include "review/logcolumns.h"

#include <QDateTime>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainterPath>
#include <QVector>
#include <cmath>

namespace {
// Lays text, table rows and trend strips down the pages of a paged device. One vertical position,
// m_y, is shared by all drawing calls: each asks need() for its height, draws at m_y and moves it
// down, so the order of calls is the order on paper. need() starts a new page when the block does
// not fit. A failed page change is only remembered, and finish(), called last, reports it.
QFont font(double points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    // No ligatures: a word copied or searched in the PDF reads as written
    // ("offset", not an "ff" sign).
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}
// In the page's units, which are points at 72 dots per inch. AxisWidth is the room left of the
// plot for the quantity's name and its bounds.
constexpr double StripHeight = 48;
constexpr double StripGap = 8;
constexpr double AxisWidth = 70;
} // namespace

// The painter starts on the device here, so page size, margins and resolution must be set
// beforehand. A4 with margins of 15 mm at 72 dots per inch leaves about 510 by 757 units.
ReportPage::ReportPage(QPagedPaintDevice &device) : m_device(device), m_painter(&device)
{
    const QRect r = device.pageLayout().paintRectPixels(device.logicalDpiX());
    m_width = r.width();
    m_height = r.height();
}

// Keeps a block whole: if it does not fit in what is left of the page, all of it goes to the top
// of the next one.
void ReportPage::need(double height)
{
    if (m_y + height <= m_height)
        return;
    if (!m_device.newPage())
        m_failed = true;
    m_y = 0;
}

void ReportPage::write(const QString &text, const QFont &f, double height)
{
    need(height);
    m_painter.setFont(f);
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRectF(0, m_y, m_width, height), Qt::AlignLeft | Qt::AlignVCenter, text);
    m_y += height;
}

void ReportPage::title(const QString &text)
{
    write(text, font(16, true), 26);
}

void ReportPage::heading(const QString &text)
{
    // Added before need(), so a heading that moves to a new page starts at the very top without
    // the gap.
    m_y += 8;
    // The heading takes 18 of the 40, and the 22 left hold a text line of 13.
    need(40); // never a heading alone at the foot of a page
    write(text, font(12, true), 18);
}

void ReportPage::text(const QString &text)
{
    write(text, font(9), 13);
}

void ReportPage::row(const QList<double> &columns, const QStringList &items, bool header)
{
    // Only the last item may take several lines.
    const double height = 12 * double(items.isEmpty() ? 1 : items.last().count(u'\n') + 1);
    // Asks for the full height at once, so a row of three lines (36 units) is not split between
    // pages.
    need(height);
    m_painter.setFont(font(8, header));
    m_painter.setPen(Qt::black);
    for (int i = 0; i < items.size() && i < columns.size(); ++i) {
        const double left = columns[i];
        // Each column ends 4 units before the next begins: with offsets 0 and 85 the first runs
        // from 0 to 81. The last one has the rest of the page.
        const double right = i + 1 < columns.size() ? columns[i + 1] - 4 : m_width;
        m_painter.drawText(QRectF(left, m_y, right - left, height), Qt::AlignLeft | Qt::AlignTop,
                           items[i]);
    }
    m_y += height;
}

void ReportPage::trend(const LogColumns &rows, const ReportSummary &summary)
{
    const double t0 = summary.from;
    const double t1 = summary.to;
    const double plotWidth = m_width - AxisWidth;
    const QLocale locale;
    QVector<double> keys;
    QVector<double> values;
    for (const QuantitySummary &q : summary.quantities) {
        const QuantitySpec &spec = quantitySpec(q.quantity);
        // Frame, time labels and gap go together: they use 48 + 10 + 8 = 66 units of the 68 asked
        // for, so the labels stay on their strip's page.
        need(StripHeight + StripGap + 12);
        const QRectF plot(AxisWidth, m_y, plotWidth, StripHeight);
        m_painter.setPen(QPen(Qt::gray, 0.5));
        m_painter.drawRect(plot);
        m_painter.setFont(font(7));
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(0, m_y, AxisWidth - 4, 12), Qt::AlignLeft | Qt::AlignTop,
                           QString::fromUtf8(spec.reviewName));
        if (q.rows > 0 && !rows.isEmpty() && t1 > t0) {
            // Each strip is scaled to its own minimum and maximum. A flat line would give a span
            // of 0 and a division by zero, so it gets a span of 1 with the value in the middle: a
            // constant 7 is drawn between 6.5 and 7.5.
            const double span = q.max > q.min ? q.max - q.min : 1;
            const double low = q.max > q.min ? q.min : q.min - 0.5;
            m_painter.drawText(QRectF(0, m_y + 12, AxisWidth - 4, 12),
                               Qt::AlignRight | Qt::AlignTop, locale.toString(low + span, 'g', 5));
            m_painter.drawText(QRectF(0, plot.bottom() - 12, AxisWidth - 4, 12),
                               Qt::AlignRight | Qt::AlignBottom, locale.toString(low, 'g', 5));
            rows.envelope(static_cast<LogColumn>(spec.logColumn), t0, t1, int(plotWidth * 2), keys,
                          values);
            QPainterPath path;
            bool pen = false;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                // Lifting the pen leaves a gap in the curve; otherwise a straight line would
                // bridge the time without values.
                if (std::isnan(values[i]) || keys[i] < t0 || keys[i] > t1) {
                    pen = false;
                    continue;
                }
                // Device y grows downwards, hence the subtraction from the bottom. With low 6 and
                // span 2, a value of 7 lies 24 units above the bottom of the 48 unit strip.
                const QPointF p(plot.left() + (keys[i] - t0) / (t1 - t0) * plot.width(),
                                plot.bottom() - (values[i] - low) / span * plot.height());
                if (pen)
                    path.lineTo(p);
                else
                    path.moveTo(p);
                pen = true;
            }
            m_painter.setPen(QPen(QColor(0, 70, 160), 0.6));
            m_painter.drawPath(path);
        }
        m_y += StripHeight;
        m_painter.setPen(Qt::black);
        // Over more than two days the hour alone would be ambiguous, so the date is added.
        const QString form =
            t1 - t0 > 2 * 86400 ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm");
        // Five labels at the quarters: a day from 06:00 shows 06:00, 12:00, 18:00, 00:00 and
        // 06:00. The first and last are aligned inwards so they stay within the plot's width.
        for (int k = 0; k <= 4; ++k) {
            const double t = t0 + (t1 - t0) * k / 4;
            const double x = plot.left() + plot.width() * k / 4;
            const int a = k == 0 ? Qt::AlignLeft : k == 4 ? Qt::AlignRight : Qt::AlignHCenter;
            const double left = k == 0 ? x : k == 4 ? x - 60 : x - 30;
            m_painter.drawText(QRectF(left, m_y, 60, 10), a | Qt::AlignTop,
                               QDateTime::fromSecsSinceEpoch(qint64(t)).toString(form));
        }
        m_y += 10 + StripGap;
    }
}

// Call it after the last drawing. end() comes first in the test so that the painter is closed even
// when a page change failed earlier.
bool ReportPage::finish()
{
    return m_painter.end() && !m_failed;
}
