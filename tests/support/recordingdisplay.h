// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/monitormodel.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// Records what the polling writes to the model, as a window bound to it
// would show it. The log interleaves the switch-offs the program made with
// the messages shown, when attached to a ScriptedDialogs.
class RecordingDisplay
{
public:
    void watch(MonitorModel &model)
    {
        QObject::connect(&model, &MonitorModel::readoutChanged, &m_context,
                         [this](Readout r, const QString &text) { readouts[r] = text; });
        QObject::connect(&model, &MonitorModel::barChanged, &m_context, [this](Bar b, double v) {
            bars[b] = v;
            cleared.remove(b);
        });
        QObject::connect(&model, &MonitorModel::barCleared, &m_context, [this](Bar b) {
            bars[b] = 0;
            cleared.insert(b);
        });
        QObject::connect(&model, &MonitorModel::channelSwitchedOff, &m_context, [this](Channel c) {
            static const char *names[] = {"Flow", "Ph", "Therm"};
            log << QStringLiteral("off: ") + QString::fromLatin1(names[static_cast<int>(c)]);
        });
    }

    QMap<Readout, QString> readouts;
    QMap<Bar, double> bars;
    QSet<Bar> cleared; // bars whose last value came from a switch-off
    QStringList log;

private:
    QObject m_context;
};
