// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A status text that takes only the room the bar has left: never wider than
// that, its end elided where it does not fit, the whole text in its tooltip.
// The window keeps the width its panels give it.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Sets the text and the tooltip that carries all of it.
    void setStatusText(const QString &text);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
