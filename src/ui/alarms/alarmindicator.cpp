// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmindicator.h"

#include "alarms/alarmengine.h"
#include "ui/common/statuslamp.h"

#include <QTimer>
#include <algorithm>

namespace {
using StatusLamp::Margin;
} // namespace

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
    Lamp lamp = Lamp::None;
    for (const AlarmStatus &a : set) {
        switch (a.state) {
        case AlarmState::ActiveUnacknowledged:
        case AlarmState::ReturnedUnacknowledged:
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
    if (lamp == m_lamp && count == m_count)
        return;
    m_lamp = lamp;
    m_count = count;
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
    return StatusLamp::shownText(fontMetrics(), width(), height(), text(),
                                 QStringLiteral("Alarms"));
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

void AlarmIndicator::paintEvent(QPaintEvent *)
{
    StatusLamp::paint(*this, lampColor(), shownText());
}

void AlarmIndicator::keyPressEvent(QKeyEvent *event)
{
    if (!StatusLamp::enterClicks(*this, event))
        QAbstractButton::keyPressEvent(event);
}
