// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>

class QTimer;
struct AlarmStatus;

// The alarms at a glance, in the status bar beside the broker light: a lamp
// and "Alarms" with how many are not normal. Red and flashing while any
// alarm waits for an acknowledgement, steady red when all in alarm are
// acknowledged, yellow when the only ones left are shelved, grey when none.
// A button: a click, or Space or Enter once Tab has reached it, asks for the
// alarm list (clicked()). It takes the room the panels leave: "Alarms 3"
// where it fits, else the count alone written in the lamp; it never widens
// the window.
class AlarmIndicator : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Lamp
    {
        None,       // grey
        Shelved,    // yellow
        Active,     // steady red
        Unanswered, // red, flashing
    };
    Q_ENUM(Lamp)
    static constexpr int FlashMs = 500;

    explicit AlarmIndicator(QWidget *parent = nullptr);

    // The lamp for the alarms not normal: the one most in need of the
    // operator decides it.
    void showActiveSet(const QList<AlarmStatus> &set);
    void setState(Lamp lamp, int count);
    Lamp lamp() const { return m_lamp; }
    int count() const { return m_count; }
    // The lamp's colour as drawn now (a flashing lamp is dark half the time).
    QColor lampColor() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect countRect() const;
    QFont countFont(const QString &count) const;

    Lamp m_lamp = Lamp::None;
    int m_count = 0;
    bool m_lit = true;
    QTimer *m_flash;
};
