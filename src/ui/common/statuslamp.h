// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

// The geometry the status bar's lamps share (the broker light, the alarm
// lamp): a round light half a line high, then a text that shows whole, in
// its short form, or not at all, as the room allows.
namespace StatusLamp {

inline constexpr int Margin = 2; // px around the light and the text, room for the focus frame

inline QRect lightRect(const QFontMetrics &fm, int height)
{
    const int d = fm.height() / 2;
    return {Margin + 1, (height - d) / 2, d, d};
}

inline QString shownText(const QFontMetrics &fm, int width, int height, const QString &full,
                         const QString &shortForm)
{
    const int room = width - (lightRect(fm, height).right() + 1 + fm.averageCharWidth()) - Margin;
    for (const QString &t : {full, shortForm}) {
        if (fm.horizontalAdvance(t) <= room)
            return t;
    }
    return {};
}

// Room for the text, or for the widest it grows to, so the light does not jump.
inline QSize sizeHint(const QFontMetrics &fm, const QString &text, const QString &widest)
{
    const int width = std::max(fm.horizontalAdvance(text), fm.horizontalAdvance(widest));
    return {Margin + 1 + fm.height() / 2 + fm.averageCharWidth() + width + Margin, fm.height() + 2};
}

// The lamp as a button draws it: the focus frame when it has the focus, the
// light in its colour, the text beside it.
inline void paint(QAbstractButton &button, const QColor &light, const QString &text)
{
    QPainter p(&button);
    if (button.hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(&button);
        button.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, &button);
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = button.fontMetrics();
    const QRect rect = lightRect(fm, button.height());
    p.setPen(button.palette().color(QPalette::WindowText));
    p.setBrush(light);
    p.drawEllipse(rect);
    const int x = rect.right() + 1 + fm.averageCharWidth();
    p.drawText(QRect(x, 0, button.width() - x, button.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
}

// Space is the button's own; Enter clicks it as well. True when it did.
inline bool enterClicks(QAbstractButton &button, const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    button.click();
    return true;
}

} // namespace StatusLamp
