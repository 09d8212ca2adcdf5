// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmstate.h"

#include <array>

namespace {
constexpr std::array<const char *, 6> StateNames{
    "normal",  "active unacknowledged", "active acknowledged", "returned unacknowledged",
    "shelved", "out of service"};
constexpr std::array<const char *, 8> EventNames{
    "raised",    "acknowledged",   "returned",        "shelved",
    "unshelved", "out of service", "back in service", "definition changed"};

} // namespace

namespace AlarmNames {
QString stateName(AlarmState state)
{
    return QString::fromLatin1(StateNames[static_cast<std::size_t>(state)]);
}
std::optional<AlarmState> stateFromName(const QString &name)
{
    for (std::size_t i = 0; i < StateNames.size(); ++i) {
        if (name == QLatin1String(StateNames[i]))
            return static_cast<AlarmState>(i);
    }
    return std::nullopt;
}
QString eventName(AlarmEvent event)
{
    return QString::fromLatin1(EventNames[static_cast<std::size_t>(event)]);
}
std::optional<AlarmEvent> eventFromName(const QString &name)
{
    for (std::size_t i = 0; i < EventNames.size(); ++i) {
        if (name == QLatin1String(EventNames[i]))
            return static_cast<AlarmEvent>(i);
    }
    return std::nullopt;
}
} // namespace AlarmNames
