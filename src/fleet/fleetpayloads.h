// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stationsnapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading what the stations publish into their snapshots. Nothing here
// trusts a payload: a damaged one leaves the snapshot as it was and says why.
namespace FleetPayloads {

// The topics the fleet hears, every station's.
QStringList subscriptions();

// qev/<station>/<level...>: the station and the rest; false for a topic
// that is no station's.
bool splitTopic(const QString &topic, QString *station, QString *level);

// Takes one message into the snapshot: true when it was read (or is one
// the fleet does not show), false with why when it could not be.
bool apply(StationSnapshot &snapshot, const QString &level, const QByteArray &payload,
           QString *why);

} // namespace FleetPayloads
