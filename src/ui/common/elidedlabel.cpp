// SPDX-License-Identifier: GPL-3.0-or-later
#include "elidedlabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// Draws a text cut to the width at hand, while text() and the tooltip keep the whole of it.
// minimumSizeHint asks the layout for the shortest form and an ellipsis, and paintEvent falls back
// on that same form when eliding would leave no more than that.
ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setStatusText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    setToolTip(text);
}

void ElidedLabel::setShortestText(const QString &text)
{
    m_shortest = text;
    // The size hint depends on m_shortest, so the layout has to ask for it again.
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_shortest + u'\u2026') + m.left() + m.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    const QRect r = contentsRect();
    // With "Cal" as the shortest form, an elided "Ca…" has 3 characters, within the limit of 4,
    // and becomes "Cal…".
    QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    // Where little fits, the shortest form stands whole, with the ellipsis
    // saying there is more in the tooltip.
    if (shown != text() && text().startsWith(m_shortest) && shown.size() <= m_shortest.size() + 1)
        shown = m_shortest + u'\u2026';
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
