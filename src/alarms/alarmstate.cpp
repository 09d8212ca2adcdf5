// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmstate.h"

#include "core/enumnames.h"

namespace {
// The journal's words: read back exactly as written.
constexpr auto StateNames =
    enumNames<AlarmState>({{AlarmState::Normal, "normal"},
                           {AlarmState::ActiveUnacknowledged, "active unacknowledged"},
                           {AlarmState::ActiveAcknowledged, "active acknowledged"},
                           {AlarmState::ReturnedUnacknowledged, "returned unacknowledged"},
                           {AlarmState::Shelved, "shelved"},
                           {AlarmState::OutOfService, "out of service"}});
// Some words stand in both tables: "shelved" and "out of service" each name a state and an event,
// so a word has to be looked up in the table of its own kind. These are stored texts: a word
// changed here no longer matches the rows written before.
constexpr auto EventNames =
    enumNames<AlarmEvent>({{AlarmEvent::Raised, "raised"},
                           {AlarmEvent::Acknowledged, "acknowledged"},
                           {AlarmEvent::Returned, "returned"},
                           {AlarmEvent::Shelved, "shelved"},
                           {AlarmEvent::Unshelved, "unshelved"},
                           {AlarmEvent::OutOfService, "out of service"},
                           {AlarmEvent::BackInService, "back in service"},
                           {AlarmEvent::DefinitionChanged, "definition changed"}});
} // namespace

namespace AlarmNames {
QString stateName(AlarmState state)
{
    return StateNames.nameOf(state);
}
std::optional<AlarmState> stateFromName(const QString &name)
{
    // Case counts, so "Shelved" is not the stored word "shelved". A text outside the table gives
    // no state, and the caller has to handle that.
    return StateNames.valueOf(name, Qt::CaseSensitive);
}
QString eventName(AlarmEvent event)
{
    return EventNames.nameOf(event);
}
std::optional<AlarmEvent> eventFromName(const QString &name)
{
    return EventNames.valueOf(name, Qt::CaseSensitive);
}
} // namespace AlarmNames
