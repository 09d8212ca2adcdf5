// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>

// The broker connection as the operator sees it at a glance.
struct PublishStatus
{
    enum class State
    {
        Off,        // publishing is not set up
        Connecting, // the first attempt of this run
        Connected,
        Reconnecting, // waiting to try again; reason says why
        Finished,     // the program is ending; what was not sent waits on disk
    };
    State state = State::Off;
    QString broker;     // mqtt://host:port
    QString reason;     // why the last attempt or the connection failed
    qint64 queued = 0;  // state messages waiting on disk
    qint64 dropped = 0; // dropped by the queue's bounds or found torn, this run
    int retryInS = 0;   // Reconnecting: seconds to the next attempt
    // State messages sent straight to the broker, the queue unable to keep them.
    qint64 unqueued = 0;

    // One line: "Connected to mqtt://h:1883, 0 queued".
    QString text() const;
    bool operator==(const PublishStatus &) const = default;
};
Q_DECLARE_METATYPE(PublishStatus)
