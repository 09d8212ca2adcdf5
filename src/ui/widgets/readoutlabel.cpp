// SPDX-License-Identifier: GPL-3.0-or-later
#include "readoutlabel.h"

#include "faces.h"

#include <QPainter>
#include <algorithm>

namespace {
constexpr double DesignPointSize = 18;
constexpr double SmallestShare = 0.6; // of the design size; below it figures blur
constexpr double ShrinkStep = 0.5;    // points

} // namespace

ReadoutLabel::ReadoutLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    installFaceFallbacks();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, figureColor(false));
    setPalette(pal);
    setFont(designFont());
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setTextFormat(Qt::PlainText);
}

QColor ReadoutLabel::figureColor(bool stale)
{
    return stale ? QColor(120, 120, 120) : QColor(0, 255, 0);
}

void ReadoutLabel::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, figureColor(stale));
    setPalette(pal);
}

void ReadoutLabel::setAlarmColor(const QColor &color)
{
    if (color == m_alarm)
        return;
    m_alarm = color;
    update();
}

QFont ReadoutLabel::designFont()
{
    installFaceFallbacks();
    QFont f(QStringLiteral("Haettenschweiler"));
    f.setPointSizeF(DesignPointSize);
    // Without the face itself, a bold condensed fallback keeps the look.
    f.setBold(true);
    f.setStretch(QFont::Condensed);
    return f;
}

QFont ReadoutLabel::fittedFont() const
{
    QFont f = font();
    const double smallest = f.pointSizeF() * SmallestShare;
    const int room = contentsRect().width();
    while (QFontMetrics(f).horizontalAdvance(text()) > room &&
           f.pointSizeF() - ShrinkStep >= smallest)
        f.setPointSizeF(f.pointSizeF() - ShrinkStep);
    return f;
}

void ReadoutLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    if (m_alarm.isValid()) {
        // Inside the box, so the layout and the text's room stay as they are.
        const int w = std::max(2, fontMetrics().height() / 8);
        p.setPen(QPen(m_alarm, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
    }
    p.setFont(fittedFont());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}
