// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/quantities.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// One alarm of a station's retained set, as the station published it.
struct FleetAlarm
{
    QString tag;
    QString state;    // "active unacknowledged", "shelved", ...
    QString priority; // "high", "medium", "low"
    QDateTime since;  // UTC
    std::optional<double> value;
    std::optional<double> limit;

    bool unacknowledged() const
    {
        return state == QLatin1String("active unacknowledged") ||
               state == QLatin1String("returned unacknowledged");
    }
    bool inAlarm() const
    {
        return state == QLatin1String("active unacknowledged") ||
               state == QLatin1String("active acknowledged");
    }
};

// A reading as last heard: its value and when it came, on the window's
// monotonic clock in milliseconds (0: never).
struct FleetReading
{
    std::optional<double> value;
    qint64 heardMs = 0;
};

// The point of a station's trend one state message gives.
struct FleetTrendPoint
{
    QDateTime at; // the cycle's own time, UTC
    std::optional<double> ph;
    std::optional<double> temperature;
    std::optional<double> flow;
};

// What the fleet knows of one station, from its retained and live topics.
struct StationSnapshot
{
    QString station;
    // From the status topic: online, or offline by its will or its clean
    // end; unknown until the first status arrives.
    enum class Presence
    {
        Unknown,
        Online,
        Offline,
    } presence = Presence::Unknown;
    QDateTime presenceSince; // UTC, when the window heard the change
    QString mode;            // "attended", "unattended"
    QString lineState;       // the line's state name
    QByteArray lineJson;     // the line's statistics as published
    std::array<FleetReading, QuantityCount> readings{};
    QList<FleetAlarm> alarms;
    std::optional<QDateTime> calibrationDue; // UTC
    QDateTime lastMessage;                   // UTC, when the window heard it
    qint64 lastMessageMs = 0;                // the window's monotonic clock
    // Payloads that could not be read, and the last one's topic and why.
    qint64 damaged = 0;
    QString lastDamage;
    // Since the last update handed on: the state messages' points, the
    // readings given (a bit per quantity) and how many messages came. The
    // window stamps the times as it takes the update.
    QList<FleetTrendPoint> newPoints;
    quint32 heardMask = 0;
    qint64 messages = 0;

    int inAlarm(const QString &priority) const
    {
        int n = 0;
        for (const FleetAlarm &a : alarms)
            n += a.inAlarm() && a.priority == priority;
        return n;
    }
    int unacknowledged() const
    {
        int n = 0;
        for (const FleetAlarm &a : alarms)
            n += a.unacknowledged();
        return n;
    }
    int unacknowledged(const QString &priority) const
    {
        int n = 0;
        for (const FleetAlarm &a : alarms)
            n += a.unacknowledged() && a.priority == priority;
        return n;
    }
};
