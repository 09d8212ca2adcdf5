// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPainter>
#include <QString>
#include <QStringList>

class LogColumns;
class QPagedPaintDevice;
struct ReportSummary;

// Lines of a report laid out down the pages, a new page where one is full;
// in points.
class ReportPage
{
public:
    explicit ReportPage(QPagedPaintDevice &device);

    bool isActive() const { return m_painter.isActive(); }
    void title(const QString &text);
    void heading(const QString &text);
    void text(const QString &text);
    // Items at the given offsets from the left margin, on one line (the last
    // may hold several); a text wider than its room is cut at the next column.
    void row(const QList<double> &columns, const QStringList &items, bool header);
    // The logged quantities over the period, a strip each.
    void trend(const LogColumns &rows, const ReportSummary &summary);
    bool finish();

private:
    void need(double height);
    void write(const QString &text, const QFont &font, double height);

    QPagedPaintDevice &m_device;
    QPainter m_painter;
    double m_width = 0;
    double m_height = 0;
    double m_y = 0;
    bool m_failed = false;
};
