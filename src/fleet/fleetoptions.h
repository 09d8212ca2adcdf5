// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

// The broker the fleet listens to, as publishing's options name it; the
// password only ever lives here, in memory.
struct FleetOptions
{
    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile;     // empty: the system's CA store (TLS only)
    QString user;       // empty: no login; the last level of the command topic
    QString password;   // never logged, stored or shown
    QString brokerText; // as the operator may read it
    // Seconds without traffic before the broker or we count the other as gone.
    int keepAliveS = 20;
    // A test's resolver in place of the system's; empty: the system's.
    std::function<QList<QHostAddress>(const QString &host)> lookUp;
};
