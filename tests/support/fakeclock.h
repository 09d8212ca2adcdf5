// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"

// A clock the test sets; each reading may advance it by a fixed step.
// Moving current moves the monotonic reading with it, as time passing
// does; stepWall() moves the wall clock alone, as setting the clock does.
class FakeClock : public Clock
{
public:
    QDateTime now() const override
    {
        const QDateTime t = current;
        current = current.addMSecs(stepMs);
        return t;
    }
    Monotonic monotonic() const override
    {
        return Monotonic(std::chrono::milliseconds(current.toMSecsSinceEpoch() - m_wallStepMs));
    }
    void stepWall(std::chrono::milliseconds by)
    {
        current = current.addMSecs(by.count());
        m_wallStepMs += by.count();
    }
    // How far stepWall() has set the wall clock from the time that passed.
    std::chrono::milliseconds wallStep() const { return std::chrono::milliseconds(m_wallStepMs); }
    mutable QDateTime current = QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0));
    int stepMs = 0;

private:
    qint64 m_wallStepMs = 0;
};
