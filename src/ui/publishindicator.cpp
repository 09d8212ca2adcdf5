// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishindicator.h"

#include <QMouseEvent>
#include <QPainter>

PublishIndicator::PublishIndicator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("publishIndicator"));
    setToolTip(m_status.text());
    setCursor(Qt::PointingHandCursor);
}

void PublishIndicator::setStatus(const PublishStatus &status)
{
    if (status == m_status)
        return;
    const QString before = text();
    m_status = status;
    setToolTip(m_status.text());
    if (text() != before)
        updateGeometry();
    update();
}

QString PublishIndicator::text() const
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

QSize PublishIndicator::sizeHint() const
{
    const QFontMetrics fm(font());
    const int light = fm.height() / 2;
    // Room for the widest count a day's queue reaches, so the light does not jump.
    const int width =
        std::max(fm.horizontalAdvance(text()), fm.horizontalAdvance(QStringLiteral("MQTT 000000")));
    return {light + fm.averageCharWidth() + width + 4, fm.height() + 2};
}

void PublishIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const int d = fm.height() / 2;
    const QRect light(2, (height() - d) / 2, d, d);
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(lightColor());
    p.drawEllipse(light);
    p.drawText(QRect(light.right() + fm.averageCharWidth(), 0, width(), height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

void PublishIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
