// SPDX-License-Identifier: GPL-3.0-or-later
#include "prioritycolor.h"

// Gives red for High, orange for Medium and yellow for Low or a value the switch doesn't list.
QColor priorityColor(AlarmPriority priority)
{
    switch (priority) {
    case AlarmPriority::High:
        return QColor(0xe0, 0x00, 0x00);
    case AlarmPriority::Medium:
        return QColor(0xff, 0x8c, 0x00);
    case AlarmPriority::Low:
        break;
    }
    return QColor(0xe0, 0xc8, 0x00);
}
