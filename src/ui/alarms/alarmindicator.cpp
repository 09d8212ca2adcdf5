// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmindicator.h"

#include "alarms/alarmengine.h"
#include "ui/common/statuslamp.h"

#include <QTimer>
#include <algorithm>

namespace {
using StatusLamp::Margin;
} // namespace

// Boils a list of alarms down to one lamp, a count and a tooltip, and paints them as a button.
// showActiveSet() picks the lamp and hands it with the list's size to setState(), which stores
// both, runs or stops the flash timer and asks for a repaint. The timer only flips m_lit, and
// lampColor() turns lamp and phase into a colour when painting. The text and tooltip set here must
// match the members' initial None and 0, because setState() returns early for an unchanged state.
AlarmIndicator::AlarmIndicator(QWidget *parent) : QAbstractButton(parent), m_flash(new QTimer(this))
{
    setObjectName(QStringLiteral("alarmIndicator"));
    setText(QStringLiteral("Alarms"));
    setToolTip(QStringLiteral("No alarms"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_flash->setInterval(FlashMs);
    connect(m_flash, &QTimer::timeout, this, [this] {
        m_lit = !m_lit;
        update();
    });
}

void AlarmIndicator::showActiveSet(const QList<AlarmStatus> &set)
{
    // The list's order does not matter, as lamps compare by their enum order: None, Shelved,
    // Active, Unanswered. Shelved, acknowledged, shelved gives Shelved, Active, Active, with a
    // count of 3.
    Lamp lamp = Lamp::None;
    for (const AlarmStatus &a : set) {
        switch (a.state) {
        case AlarmState::ActiveUnacknowledged:
        case AlarmState::ReturnedUnacknowledged:
            // Highest of the enum, so a plain assignment does what std::max would, and no later
            // entry can lower it.
            lamp = Lamp::Unanswered;
            break;
        case AlarmState::ActiveAcknowledged:
            lamp = std::max(lamp, Lamp::Active);
            break;
        case AlarmState::Shelved:
        case AlarmState::OutOfService:
            lamp = std::max(lamp, Lamp::Shelved);
            break;
        case AlarmState::Normal:
            break;
        }
    }
    setState(lamp, int(set.size()));
}

void AlarmIndicator::setState(Lamp lamp, int count)
{
    // Without this return, calls coming faster than FlashMs would restart the timer each time and
    // the lamp would never go dark.
    if (lamp == m_lamp && count == m_count)
        return;
    m_lamp = lamp;
    m_count = count;
    // A new state starts in the bright phase, whatever phase the last flash stopped in.
    m_lit = true;
    if (lamp == Lamp::Unanswered)
        m_flash->start();
    else
        m_flash->stop();
    setText(count > 0 ? QStringLiteral("Alarms %1").arg(count) : QStringLiteral("Alarms"));
    switch (lamp) {
    case Lamp::None:
        setToolTip(QStringLiteral("No alarms"));
        break;
    case Lamp::Shelved:
        setToolTip(QStringLiteral("Alarms shelved or out of service: %1").arg(count));
        break;
    case Lamp::Active:
        setToolTip(QStringLiteral("Alarms, all acknowledged: %1").arg(count));
        break;
    case Lamp::Unanswered:
        setToolTip(QStringLiteral("Alarms waiting for an acknowledgement: %1").arg(count));
        break;
    }
    update();
}

QColor AlarmIndicator::lampColor() const
{
    switch (m_lamp) {
    case Lamp::Unanswered:
        return m_lit ? QColor(0xe0, 0x00, 0x00) : QColor(0x60, 0x00, 0x00);
    case Lamp::Active:
        return QColor(0xe0, 0x00, 0x00);
    case Lamp::Shelved:
        return QColor(0xf0, 0xd0, 0x00);
    case Lamp::None:
        break;
    }
    return QColor(0x90, 0x90, 0x90);
}

QString AlarmIndicator::shownText() const
{
    // Where "Alarms 3" does not fit, the count alone, in the lamp itself:
    // how many is what the operator needs from it, the word only names it.
    const QString words = StatusLamp::shownText(fontMetrics(), width(), height(), text(),
                                                m_count > 0 ? QString() : QStringLiteral("Alarms"));
    // With no alarms an empty text stays empty; a 0 is not written in the lamp.
    return words.isEmpty() && m_count > 0 ? QString::number(m_count) : words;
}

QSize AlarmIndicator::sizeHint() const
{
    return StatusLamp::sizeHint(fontMetrics(), text(), QStringLiteral("Alarms 00"));
}

QSize AlarmIndicator::minimumSizeHint() const
{
    // The lamp at the least: alarms matter more than the broker light, which
    // gives way to it where the window is narrow.
    const QFontMetrics fm = fontMetrics();
    return {2 * (Margin + 1) + fm.height() / 2, fm.height() + 2};
}

QRect AlarmIndicator::countRect() const
{
    // The lamp grown to the room it has, a badge the count is written in.
    const int side = std::min(width(), height()) - 2;
    return {1, (height() - side) / 2, std::max(side, 1), std::max(side, 1)};
}

QFont AlarmIndicator::countFont(const QString &count) const
{
    QFont f = font();
    f.setBold(true);
    const QRect room = countRect().adjusted(1, 1, -1, -1);
    // Tries pixel sizes downwards and keeps the first that fits; if none does, the font stays at
    // 6. The start is at least 6, so a size is set even in a tiny badge. Only the ascent is
    // compared, since digits do not reach below the baseline.
    for (int px = std::max(room.height(), 6); px >= 6; --px) {
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        if (fm.horizontalAdvance(count) <= room.width() && fm.ascent() <= room.height())
            break;
    }
    return f;
}

void AlarmIndicator::paintEvent(QPaintEvent *)
{
    const QString shown = shownText();
    // The words always start with "Alarms", so a text equal to the bare number means they did not
    // fit.
    if (m_count == 0 || shown != QString::number(m_count)) {
        StatusLamp::paint(*this, lampColor(), shown);
        return;
    }
    StatusLamp::paint(*this, QColor(Qt::transparent), QString());
    // Created only after StatusLamp::paint() has returned, as Qt allows one active painter on a
    // widget at a time; the badge then lies on top.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect badge = countRect();
    const QColor colour = lampColor();
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(colour);
    p.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
    p.setPen(colour.lightness() < 140 ? Qt::white : Qt::black);
    p.setFont(countFont(shown));
    p.drawText(badge, Qt::AlignCenter, shown);
}

void AlarmIndicator::keyPressEvent(QKeyEvent *event)
{
    if (!StatusLamp::enterClicks(*this, event))
        QAbstractButton::keyPressEvent(event);
}
