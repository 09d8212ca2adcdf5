// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationexpiry.h"

#include "core/clock.h"
#include "measure/datevalue.h"
#include "measure/textforms.h"

#include <QTimer>
#include <algorithm>

CalibrationExpiry::CalibrationExpiry(const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_timer(new QTimer(this))
{
    m_timer->setInterval(RefreshInterval);
    connect(m_timer, &QTimer::timeout, this, &CalibrationExpiry::refresh);
    m_timer->start();
}

void CalibrationExpiry::setDue(const QString &electrode, std::optional<QDateTime> due)
{
    m_electrode = electrode;
    m_due = due;
    refresh();
}

void CalibrationExpiry::refresh()
{
    const QDateTime now = m_clock.now();
    const bool due = !m_due || now >= *m_due;
    const QString text = dueText(now, m_due);
    if (text != m_text) {
        m_text = text;
        emit textChanged(m_text);
    }
    if (due != m_isDue || !m_told) {
        m_isDue = due;
        m_told = true;
        emit calibrationDueChanged(due);
    }
}

QString CalibrationExpiry::dueText(const QDateTime &now, const std::optional<QDateTime> &due)
{
    if (!due)
        return QStringLiteral("Calibration due: none recorded");
    const qint64 left = now.secsTo(*due);
    if (left <= 0) {
        const QDateTime local = due->toLocalTime();
        return QStringLiteral("Calibration overdue since %1")
            .arg(dateToText(DateValue{local.date(), local.time()}));
    }
    constexpr qint64 Hour = 3600;
    constexpr qint64 Day = 24 * Hour;
    // The smaller unit with the larger, so a week's interval just saved
    // reads "6 d 23 h" rather than a day short.
    if (left >= Day) {
        const qint64 hours = left % Day / Hour;
        return hours ? QStringLiteral("Calibration due in %1 d %2 h").arg(left / Day).arg(hours)
                     : QStringLiteral("Calibration due in %1 d").arg(left / Day);
    }
    if (left >= Hour) {
        const qint64 minutes = left % Hour / 60;
        return minutes
                   ? QStringLiteral("Calibration due in %1 h %2 min").arg(left / Hour).arg(minutes)
                   : QStringLiteral("Calibration due in %1 h").arg(left / Hour);
    }
    // The last minute still counts as one.
    return QStringLiteral("Calibration due in %1 min").arg(std::max<qint64>(1, left / 60));
}
