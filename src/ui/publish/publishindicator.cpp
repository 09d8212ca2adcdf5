// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishindicator.h"

#include "ui/common/statuslamp.h"

namespace {
using StatusLamp::Margin;
} // namespace

PublishIndicator::PublishIndicator(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("publishIndicator"));
    setToolTip(m_status.text());
    setText(label());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Shrinks to what the status bar's panels leave, down to the light.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PublishIndicator::setStatus(const PublishStatus &status)
{
    if (status == m_status)
        return;
    m_status = status;
    setToolTip(m_status.text());
    setText(label()); // updates and tells the layout when it changed
    update();
}

QString PublishIndicator::label() const
{
    if (m_status.queued > 0 && m_status.state != PublishStatus::State::Off)
        return QStringLiteral("MQTT %1").arg(m_status.queued);
    return QStringLiteral("MQTT");
}

QColor PublishIndicator::lightColor() const
{
    switch (m_status.state) {
    case PublishStatus::State::Connected:
        return QColor(0x00, 0xa0, 0x00);
    case PublishStatus::State::Connecting:
    case PublishStatus::State::Reconnecting:
        return QColor(0xe0, 0x90, 0x00);
    case PublishStatus::State::Off:
    case PublishStatus::State::Finished:
        break;
    }
    return QColor(0x90, 0x90, 0x90);
}

QString PublishIndicator::shownText() const
{
    return StatusLamp::shownText(fontMetrics(), width(), height(), text(), QStringLiteral("MQTT"));
}

QSize PublishIndicator::sizeHint() const
{
    return StatusLamp::sizeHint(fontMetrics(), text(), QStringLiteral("MQTT 000000"));
}

QSize PublishIndicator::minimumSizeHint() const
{
    // The alarm lamp beside it keeps its room first: in the narrowest
    // window this light gives way rather than widen it.
    const QFontMetrics fm = fontMetrics();
    return {0, fm.height() + 2};
}

void PublishIndicator::paintEvent(QPaintEvent *)
{
    StatusLamp::paint(*this, lightColor(), shownText());
}

void PublishIndicator::keyPressEvent(QKeyEvent *event)
{
    if (!StatusLamp::enterClicks(*this, event))
        QAbstractButton::keyPressEvent(event);
}
