// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

// An on/off push button with one text per state and an optional square
// indicator light. valueChanged fires once per change of the value, whether
// the operator clicked or the program set it, and not when nothing changes.
// A momentary button (a "Reset") still toggles its value on every click but
// looks like a plain push button: down only while it is held. Both texts are
// drawn at one size, the one at which the longer fits.
class TwoStateButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString onText READ onText WRITE setOnText)
    Q_PROPERTY(QString offText READ offText WRITE setOffText)
    Q_PROPERTY(bool indicator READ hasIndicator WRITE setIndicator)
    Q_PROPERTY(bool momentary READ isMomentary WRITE setMomentary)

public:
    explicit TwoStateButton(QWidget *parent = nullptr);
    TwoStateButton(const QString &onText, const QString &offText, QWidget *parent = nullptr);

    bool value() const { return isChecked(); }
    void setValue(bool on) { setChecked(on); }
    // Shows a value the program has already acted on: no valueChanged.
    void showValue(bool on);

    QString onText() const { return m_onText; }
    void setOnText(const QString &text);
    QString offText() const { return m_offText; }
    void setOffText(const QString &text);
    bool hasIndicator() const { return m_indicator; }
    void setIndicator(bool shown);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary);

    // The font both texts are drawn in: the button's own, made smaller where
    // the longer text would not fit (never below 6 pt).
    QFont textFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncText();
    QRect contentRect() const;

    QString m_onText;
    QString m_offText;
    bool m_indicator = false;
    bool m_momentary = false;
};
