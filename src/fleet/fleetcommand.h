// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// What the fleet asks of a station's alarms, and the station's answer. The
// topic's last level is the broker user the fleet logged in with: the broker
// decides who may write there, so the station takes its authority from the
// topic and none from the body.
struct FleetCommand
{
    QString station;
    QString action; // "acknowledge", "acknowledge_all", "shelve"
    QString tag;    // not for acknowledge_all
    QString note;
    int minutes = 0; // shelve only
    QString login;
    QString host;
    QString requestId; // a uuid without braces
    QDateTime sent;    // UTC

    // Filled in with a fresh request id, this machine, its operator and now.
    static FleetCommand make(const QString &station, const QString &action, const QString &tag);
    QString topic(const QString &brokerUser) const;
    QByteArray json() const;
};

struct FleetCommandResult
{
    QString station;
    QString requestId;
    QString action;
    QString tag;
    bool accepted = false;
    QString reason;
    QDateTime at;

    // Nothing for a payload that is no result.
    static std::optional<FleetCommandResult> parse(const QString &station,
                                                   const QByteArray &payload);
};
