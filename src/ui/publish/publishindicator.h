// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publish/publishstatus.h"

#include <QAbstractButton>
#include <QColor>

// The broker connection at a glance, in the status bar after the panels: a
// light and "MQTT" with the number of state messages waiting (text()), the
// whole status line as the tooltip. Green: connected; amber: connecting or
// reconnecting; grey: off or stopped. It takes the room the panels leave and
// never widens the window: where "MQTT 42" does not fit it shows "MQTT",
// else the light alone, and where even that does not fit beside the alarm
// lamp, it gives way. A button: a click, or Space or Enter once Tab has
// reached it, asks for the Publishing dialog (clicked()).
class PublishIndicator : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PublishIndicator(QWidget *parent = nullptr);

    void setStatus(const PublishStatus &status);
    const PublishStatus &status() const { return m_status; }
    QColor lightColor() const;
    // What is drawn beside the light at the width the widget has now.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString label() const;

    PublishStatus m_status;
};
