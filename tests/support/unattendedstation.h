// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program watching unattended over the simulator, for the tests of what
// it does left alone. Needs PROGRAM_FOLDER, the folder the program is built in.
#include "measure/quantities.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QLabel>
#include <QStringList>

inline constexpr const char *Channels[] = {"cwbFlow", "cwbPh", "cwbTherm"};

// The program watching unattended over the simulator, every channel on.
// The read timer is the program's own unless the test stops it to run the
// cycles itself.
struct UnattendedStation
{
    explicit UnattendedStation(PortLister ports = {})
        : w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater, WindowFixture::RealPort,
            std::move(ports))
    {
        w.monitor.setUnattendedForRun();
        w.monitor.start();
        for (const char *name : Channels)
            w.ctl<TwoStateButton>(name)->setValue(true);
    }
    QString text(const char *readout) const { return w.ctl<QLabel>(readout)->text(); }
    bool allOn() const
    {
        for (const char *name : Channels) {
            if (!w.ctl<TwoStateButton>(name)->value())
                return false;
        }
        return true;
    }
    // Every polled quantity given by the modules within the last cycles.
    bool allFresh()
    {
        for (const QuantitySpec &q : Quantities) {
            if (!w.monitor.model().fresh(q.quantity))
                return false;
        }
        return true;
    }
    QStringList boxes() const { return w.dialogs.messageTexts(); }
    WindowFixture w;
};
