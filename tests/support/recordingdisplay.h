// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/measurementdisplay.h"

#include <QMap>
#include <QSet>
#include <QStringList>

// Records what the polling writes. The log interleaves the switch-offs shown
// with the messages shown, when attached to a ScriptedDialogs.
class RecordingDisplay : public MeasurementDisplay
{
public:
    void setReadout(Readout readout, const QString &text) override { readouts[readout] = text; }
    void setBar(Bar bar, double value) override
    {
        bars[bar] = value;
        cleared.remove(bar);
    }
    void clearBar(Bar bar) override
    {
        bars[bar] = 0;
        cleared.insert(bar);
    }
    void showChannelOff(Channel channel) override
    {
        static const char *names[] = {"Flow", "Ph", "Therm"};
        log << QStringLiteral("off: ") + QString::fromLatin1(names[static_cast<int>(channel)]);
    }

    QMap<Readout, QString> readouts;
    QMap<Bar, double> bars;
    QSet<Bar> cleared; // bars whose last value came from a switch-off
    QStringList log;
};
