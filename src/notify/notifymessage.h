// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

// How urgent something is, as the recipients choose what they get.
enum class NotifyPriority
{
    High,
    Medium,
    Low,
};

// What happened that people may be told of.
enum class NotifyKind
{
    AlarmRaised,
    AlarmAcknowledged,
    AlarmReturned,
    AlarmEscalated, // still unacknowledged after the escalation time
    LineLost,
    LineBack,
    CalibrationDue,
    Test,
    Report,
};

// One thing to tell, with all a recipient needs to judge it from a phone.
struct NotifyEvent
{
    NotifyKind kind = NotifyKind::AlarmRaised;
    QString tag;         // the alarm's tag ("ph_h"); empty for the line and the like
    QString description; // "pH H"
    QString state;       // "active unacknowledged", as the journal names it
    std::optional<double> value;
    std::optional<double> limit;
    NotifyPriority priority = NotifyPriority::High;
    bool unacknowledged = false; // still waits for an operator
    bool chattering = false;     // raised too often, held raised till quiet
    QDateTime at;                // UTC
    QDateTime since;             // UTC: when it came into alarm (or the line went)
    QString who;                 // who acknowledged
    QString note;                // the escalation's minutes, a report's subject
};
Q_DECLARE_METATYPE(NotifyEvent)

namespace NotifyTexts {
// "high", "medium", "low"; and back (case ignored).
QString priorityName(NotifyPriority priority);
std::optional<NotifyPriority> priorityFromName(const QString &name);
// One line a locked phone shows whole: "tank4 HIGH pH H 8.62 > 8.5".
QString subject(const QString &station, const NotifyEvent &event);
// Everything about it, one field a line; times local (the station's) and UTC.
QString body(const QString &station, const NotifyEvent &event);
// A number as people read it in a message, whatever the locale: "8.62".
QString number(double value);
} // namespace NotifyTexts
