// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"

// A clock the test sets; each reading may advance it by a fixed step.
class FakeClock : public Clock
{
public:
    QDateTime now() const override
    {
        const QDateTime t = current;
        current = current.addMSecs(stepMs);
        return t;
    }
    mutable QDateTime current = QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0));
    int stepMs = 0;
};
