// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationcommands.h"

#include "station.h"

#include "alarms/alarmengine.h"
#include "core/clock.h"
#include "settings/settings.h"

// Turns a command's payload into an action on the alarm engine and a result to publish. take()
// reads the body and then asks in turn whether the station accepts commands, whether the broker
// user will do, whether the body held a command and whether the gate admits it. The first check
// that fails answers with its reason and ends there. A command that passes them reaches act(),
// whose empty string means it was done.
StationCommands::StationCommands(StationCore &station, AlarmEngine &alarms, QObject *parent)
    : QObject(parent), m_station(station), m_alarms(alarms)
{
}

bool StationCommands::accepting() const
{
    return m_forRun || Settings().value(SettingKeys::AcceptCommands).toBool();
}

void StationCommands::take(const QString &brokerUser, const QByteArray &payload)
{
    // Read before the checks, because each answer, a refusal included, is built from this reading.
    // The lookup tells the reader which tags the engine knows.
    const AlarmCommands::Reading reading = AlarmCommands::read(
        payload, [this](const QString &tag) { return m_alarms.status(tag).has_value(); });
    const auto answer = [&](const QString &refusal) {
        emit resultToPublish(
            AlarmCommands::result(reading, refusal.isEmpty(), refusal, m_station.clock.nowUtc()));
    };
    if (!accepting()) {
        answer(QStringLiteral("this station takes no commands (it was started without "
                              "--accept-commands and its setting is off)"));
        return;
    }
    if (const QString why = AlarmCommands::brokerUserProblem(brokerUser); !why.isEmpty()) {
        answer(why);
        return;
    }
    if (!reading.command) {
        answer(reading.refusal);
        return;
    }
    const AlarmCommand &command = *reading.command;
    // The gate comes last, so a command refused by an earlier check never reaches it.
    if (const std::optional<QString> why =
            m_gate.admit(command, m_station.clock.nowUtc(), m_station.clock.monotonic())) {
        answer(*why);
        return;
    }
    answer(act(command, AlarmCommands::who(command, brokerUser)));
}

QString StationCommands::act(const AlarmCommand &command, const QString &who)
{
    switch (command.action) {
    case AlarmCommand::Action::Acknowledge:
        if (!m_alarms.acknowledge(command.tag, who))
            return QStringLiteral("alarm \"%1\" waits for no acknowledgement").arg(command.tag);
        return {};
    case AlarmCommand::Action::AcknowledgeAll:
        // Nothing waiting is no failure: the fleet's view may be a moment old.
        m_alarms.acknowledgeAll(who);
        return {};
    case AlarmCommand::Action::Shelve:
        if (!m_alarms.shelve(command.tag, command.shelf, command.note, who))
            return QStringLiteral("alarm \"%1\" cannot be shelved in its state").arg(command.tag);
        return {};
    }
    // Each case above returns, so this is reached only by a value outside the three actions.
    return QStringLiteral("unknown action");
}
