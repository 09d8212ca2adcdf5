// SPDX-License-Identifier: GPL-3.0-or-later
#include "statuspanel.h"

#include <QHBoxLayout>
#include <QLabel>

// Lays a picture label and a text label side by side in a panel of fixed width, with the picture
// hidden until one is set.
StatusPanel::StatusPanel(int widthPx, QWidget *parent)
    : QWidget(parent), m_picture(new QLabel(this)), m_text(new QLabel(this))
{
    setFixedWidth(widthPx);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    layout->addWidget(m_picture);
    layout->addWidget(m_text, 1);
    m_picture->hide();
    m_text->setTextFormat(Qt::PlainText);
}

void StatusPanel::addAside(QWidget *aside)
{
    aside->setParent(this);
    // Joins the row after the text, which holds the only stretch and so gives up the room.
    layout()->addWidget(aside);
}

QString StatusPanel::text() const
{
    return m_text->text();
}

void StatusPanel::setText(const QString &text)
{
    m_text->setText(text);
}

void StatusPanel::setPicture(const QPixmap &picture)
{
    m_picture->setPixmap(picture);
    m_picture->setVisible(!picture.isNull());
}

bool StatusPanel::hasPicture() const
{
    // isVisibleTo() leaves the panel's own visibility out, so the answer also holds before the
    // window is shown.
    return m_picture->isVisibleTo(this) && !m_picture->pixmap().isNull();
}

QPixmap StatusPanel::picture() const
{
    return m_picture->pixmap();
}
