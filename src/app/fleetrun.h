// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fleet/fleetoptions.h"
#include "publish/publishoptions.h"

#include <QString>
#include <optional>

class QApplication;
class QCommandLineParser;
class QProcessEnvironment;

// The fleet takes the broker as publishing does: the URL, TLS, the user and
// the password file (or QEV_MQTT_PASSWORD).
FleetOptions fleetOptionsOf(const PublishOptions &options);

struct FleetOptionsResult
{
    std::optional<FleetOptions> options;
    QString error;
};
// --fleet URL.
void addFleetOption(QCommandLineParser &parser);
// Nothing when --fleet is not given; an error when it comes with what only
// a station takes (--mqtt, --station, --demo, --port, ...).
FleetOptionsResult fleetOptionsFrom(const QCommandLineParser &parser,
                                    const QProcessEnvironment &environment);
// The broker the Publishing dialog keeps, with URL instead of its own when
// given (then with the dialog's user and files only when URL names the same
// broker).
FleetOptionsResult fleetOptionsFrom(const PublishSettings &stored, const QString &url,
                                    const QProcessEnvironment &environment);

// "qev --fleet URL": the fleet window alone, until it closes.
int runFleet(QApplication &app, const FleetOptions &options);
