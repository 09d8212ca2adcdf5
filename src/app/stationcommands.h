// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmcommand.h"

#include <QByteArray>
#include <QObject>
#include <QString>

struct StationCore;
class AlarmEngine;

// Alarms answered from a fleet window: each command the broker passes on to
// the station is read, checked and, when the station takes commands, done
// on the alarm engine in the sender's name; every one is answered, taken or
// refused and why. Off unless asked for (--accept-commands or the setting).
class StationCommands : public QObject
{
    Q_OBJECT
public:
    StationCommands(StationCore &station, AlarmEngine &alarms, QObject *parent = nullptr);

    // This run takes commands, whatever the setting says.
    void acceptForRun() { m_forRun = true; }
    // For the run, or by the setting as it stands when a command comes.
    bool accepting() const;

    // A command's body, and the broker user it came from (the last level of
    // its topic): the one part the broker checked, so the only authority.
    void take(const QString &brokerUser, const QByteArray &payload);

signals:
    void resultToPublish(const QByteArray &json);

private:
    // Why the engine would not, or empty when it did.
    QString act(const AlarmCommand &command, const QString &who);

    StationCore &m_station;
    AlarmEngine &m_alarms;
    bool m_forRun = false;
    AlarmCommandGate m_gate;
};
