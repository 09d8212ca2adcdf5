// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A status text that takes the room the bar has left: at least its shortest
// form, its end elided where the rest does not fit, the whole text in its
// tooltip.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Sets the text and the tooltip that carries all of it.
    void setStatusText(const QString &text);
    // What must show whatever the room: the label asks for that much.
    void setShortestText(const QString &text);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_shortest;
};
