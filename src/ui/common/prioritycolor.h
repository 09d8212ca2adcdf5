// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmdefinitions.h"

#include <QColor>

// The colour a priority frames its read-out in, its row in the alarm list and
// its band in a review.
QColor priorityColor(AlarmPriority priority);
