// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmengine.h"

#include <QList>

// Highest priority first, then the oldest: the order the list and the
// active set show.
void sortForOperator(QList<AlarmStatus> &alarms);
