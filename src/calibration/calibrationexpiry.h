// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

class Clock;
class QTimer;

// When the electrode in use must be calibrated again, and whether that time
// has come. Owns the state an alarm evaluator watches: calibrationDueChanged.
class CalibrationExpiry : public QObject
{
    Q_OBJECT
public:
    static constexpr int RefreshInterval = 30'000; // ms: the due text counts minutes at the end

    explicit CalibrationExpiry(const Clock &clock, QObject *parent = nullptr);

    // The electrode in use and when it is due; none when it has never been
    // calibrated (then it is due).
    void setDue(const QString &electrode, std::optional<QDateTime> due);
    // Looks at the clock again; called by the timer and after setDue.
    void refresh();

    QString electrode() const { return m_electrode; }
    std::optional<QDateTime> due() const { return m_due; }
    bool isDue() const { return m_isDue; }
    // "Calibration due in 2 d", "Calibration overdue since ...".
    QString text() const { return m_text; }

    // The status text at a moment: days while a day or more is left (whole
    // days, counted down), then whole hours, then whole minutes (at least 1); overdue with the
    // local date and time it fell due.
    static QString dueText(const QDateTime &now, const std::optional<QDateTime> &due);

signals:
    void textChanged(const QString &text);
    // The calibration in use fell due, or a new one was saved. An alarm for
    // an overdue calibration connects here.
    void calibrationDueChanged(bool due);

private:
    const Clock &m_clock;
    QTimer *m_timer;
    QString m_electrode;
    std::optional<QDateTime> m_due;
    bool m_isDue = false;
    bool m_told = false;
    QString m_text;
};
