// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLabel>

// A read-out: green figures on black in a bold condensed face, centred in a
// thin box. It always shows its whole text: a text wider than the box is
// drawn in a smaller font (down to 60 % of the design size) rather than cut.
// The text is plain, never rich text.
class ReadoutLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ReadoutLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // The read-out face at its design size, before any shrinking.
    static QFont designFont();

    // The font the current text is drawn in.
    QFont fittedFont() const;

    // A value that has grown old shows grey figures rather than green.
    void setStale(bool stale);
    bool stale() const { return m_stale; }
    static QColor figureColor(bool stale);

    // A quantity in alarm is framed in its priority's colour; an invalid
    // colour is the plain thin box.
    void setAlarmColor(const QColor &color);
    QColor alarmColor() const { return m_alarm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_stale = false;
    QColor m_alarm;
};
