// SPDX-License-Identifier: GPL-3.0-or-later
#include "twostatebutton.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace {
constexpr int LightSize = 9; // pixels, the square indicator light
constexpr int Gap = 5;
} // namespace

TwoStateButton::TwoStateButton(QWidget *parent) : TwoStateButton(QString(), QString(), parent) {}

TwoStateButton::TwoStateButton(const QString &onText, const QString &offText, QWidget *parent)
    : QAbstractButton(parent), m_onText(onText), m_offText(offText)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        syncText();
        emit valueChanged(on);
    });
    syncText();
}

void TwoStateButton::setOnText(const QString &text)
{
    if (m_onText == text)
        return;
    m_onText = text;
    syncText();
}

void TwoStateButton::setOffText(const QString &text)
{
    if (m_offText == text)
        return;
    m_offText = text;
    syncText();
}

void TwoStateButton::setIndicator(bool shown)
{
    if (m_indicator == shown)
        return;
    m_indicator = shown;
    updateGeometry();
    update();
}

void TwoStateButton::setMomentary(bool momentary)
{
    if (m_momentary == momentary)
        return;
    m_momentary = momentary;
    update();
}

void TwoStateButton::showValue(bool on)
{
    {
        const QSignalBlocker quiet(this);
        setChecked(on);
    }
    syncText();
}

void TwoStateButton::syncText()
{
    // The shown text is the button's text, so accessibility and tests read it.
    setText(isChecked() ? m_onText : m_offText);
    update();
}

QSize TwoStateButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    int w = std::max(fm.horizontalAdvance(m_onText), fm.horizontalAdvance(m_offText)) + 16;
    if (m_indicator)
        w += LightSize + Gap;
    QStyleOptionButton opt;
    opt.initFrom(this);
    return style()->sizeFromContents(QStyle::CT_PushButton, &opt,
                                     QSize(w, std::max(fm.height(), LightSize) + 6), this);
}

QSize TwoStateButton::minimumSizeHint() const
{
    return QSize(24, fontMetrics().height() + 4);
}

QRect TwoStateButton::contentRect() const
{
    QRect content = rect().adjusted(4, 2, -4, -2);
    if (m_indicator)
        content.setLeft(content.left() + 2 + LightSize + Gap);
    return content;
}

QFont TwoStateButton::textFont() const
{
    // The buttons keep their fixed places; a text wider than its button is
    // drawn smaller rather than cut, and both texts at the same size so the
    // text does not jump when the button is toggled.
    const int room = contentRect().width();
    QFont f = font();
    const auto widest = [&f, this] {
        const QFontMetrics fm(f);
        return std::max(fm.horizontalAdvance(m_onText), fm.horizontalAdvance(m_offText));
    };
    while (widest() > room && f.pointSizeF() > 6)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    return f;
}

void TwoStateButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool lookDown = isDown() || (isChecked() && !m_momentary);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.state |= lookDown ? QStyle::State_Sunken : QStyle::State_Raised;
    if (isChecked() && !m_momentary)
        opt.state |= QStyle::State_On;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);

    QRect content = contentRect();
    if (lookDown)
        content.translate(1, 1);
    if (m_indicator) {
        const QRect light(content.left() - Gap - LightSize, content.center().y() - LightSize / 2,
                          LightSize, LightSize);
        const QColor lit = isEnabled() ? QColor(0, 230, 0) : QColor(120, 170, 120);
        p.setPen(QColor(40, 40, 40));
        p.setBrush(isChecked() ? lit : QColor(30, 60, 30));
        p.drawRect(light.adjusted(0, 0, -1, -1));
    }
    QPalette pal = palette();
    pal.setCurrentColorGroup(isEnabled() ? QPalette::Active : QPalette::Disabled);
    p.setFont(textFont());
    style()->drawItemText(&p, content, Qt::AlignCenter | Qt::TextSingleLine, pal, isEnabled(),
                          text(), QPalette::ButtonText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
