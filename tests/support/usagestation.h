// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/monitor.h"
#include "fakeclock.h"
#include "scripteddialogs.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"

#include <QTimer>

// The whole program over the simulator's pty (port 1, set up by the caller)
// on a fake clock that moves on CycleStep with each tick of the polling
// timer: a cycle a second of real time is CycleStep of counted time. The pH
// and thermistor channels on, the electrode's serial number in the record.
struct UsageStation
{
    static constexpr int CycleStepMs = 4000; // within the counter's longest gap

    UsageStation(const QString &programFolder, const QString &serialNumber)
        : monitor(MonitorSeams{nullptr, &dialogs, &clock, programFolder, {}, {}})
    {
        QObject::connect(&monitor.timer(MonitorTimer::Read), &QTimer::timeout, &monitor,
                         [this] { clock.current = clock.current.addMSecs(CycleStepMs); });
        monitor.start();
        monitor.record().SerialNumber = serialNumber;
        for (const char *name : {"cwbPh", "cwbTherm"})
            monitor.window().findChild<TwoStateButton *>(QString::fromLatin1(name))->setValue(true);
    }
    UsageStation(const UsageStation &) = delete;
    UsageStation &operator=(const UsageStation &) = delete;

    ScriptedDialogs dialogs;
    FakeClock clock;
    Monitor monitor;
};
