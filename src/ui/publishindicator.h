// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publish/publishstatus.h"

#include <QColor>
#include <QWidget>

// The broker connection at a glance, for a corner of the window (beside the
// status bar's panels, never in them): a light and "MQTT" with the number of
// state messages waiting, the whole status line as the tooltip. Green:
// connected; amber: connecting or reconnecting; grey: off or stopped. A
// click asks for the Publishing dialog.
class PublishIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit PublishIndicator(QWidget *parent = nullptr);

    void setStatus(const PublishStatus &status);
    const PublishStatus &status() const { return m_status; }
    QString text() const;
    QColor lightColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PublishStatus m_status;
};
