// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmorder.h"

#include <algorithm>

void sortForOperator(QList<AlarmStatus> &alarms)
{
    // The sort is stable, so alarms of equal priority and equal time keep the order they came in.
    std::stable_sort(alarms.begin(), alarms.end(), [](const AlarmStatus &a, const AlarmStatus &b) {
        if (a.priority != b.priority)
            return a.priority < b.priority; // High is the smallest
        return a.since < b.since;
    });
}
