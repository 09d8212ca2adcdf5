// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Alarm transitions as the journals' tests write them.
#include "alarms/alarmengine.h"

#include <QDateTime>
#include <QString>

// The first moment of the tables' journals, and one n seconds on.
inline const QDateTime Start(QDate(2027, 1, 10), QTime(8, 0), Qt::UTC);
inline double at(int s)
{
    return double(Start.toSecsSinceEpoch() + s);
}

// A transition of the tables: a second, a tag, what happened, from and to.
inline AlarmTransition row(int s, const QString &tag, AlarmEvent event, AlarmState from,
                           AlarmState to, AlarmPriority priority = AlarmPriority::High)
{
    AlarmTransition t;
    t.at = Start.addSecs(s);
    t.tag = tag;
    t.event = event;
    t.from = from;
    t.to = to;
    t.priority = priority;
    t.limit = 8.5;
    if (event == AlarmEvent::Raised || event == AlarmEvent::Returned)
        t.value = 8.75;
    return t;
}

using S = AlarmState;
using E = AlarmEvent;
inline const QString Ph = QStringLiteral("ph_h");
inline const QString Flow = QStringLiteral("flow_lpm_l");
