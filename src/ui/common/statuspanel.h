// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

// One panel of the main window's status bar: a text with an optional
// picture before it.
class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanel(int widthPx, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // A null pixmap shows the text alone.
    void setPicture(const QPixmap &picture);
    bool hasPicture() const;
    QPixmap picture() const;
    // A status of the program's own at the panel's right end, in the room
    // its text leaves: the panel keeps its width and its text.
    void addAside(QWidget *aside);

private:
    QLabel *m_picture;
    QLabel *m_text;
};
