// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command tests share: the README's broker ACL, its users, and a
// station's two alarms to answer.
#include "alarms/alarmdefinitions.h"
#include "mqttbroker.h"

#include <QFile>
#include <QString>
#include <chrono>

namespace CommandAcl {

inline const MqttBroker::Login Supervisor{QStringLiteral("supervisor"),
                                          QStringLiteral("s3cret-sup")};
inline const MqttBroker::Login Dashboard{QStringLiteral("dashboard"),
                                         QStringLiteral("s3cret-dash")};
inline const MqttBroker::Login Tank5{QStringLiteral("tank5"), QStringLiteral("s3cret-t5")};
inline const MqttBroker::Login Tank6{QStringLiteral("tank6"), QStringLiteral("s3cret-t6")};

// The file the README quotes; SOURCE_DIR is the test's own definition.
inline QByteArray readmeAcl(const QString &sourceDir)
{
    QFile f(sourceDir + QStringLiteral("/docs/mosquitto/qev.acl"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// pH H high and thermistor 2 L low, both without delays.
inline AlarmDefinitions phHighTherm2Low()
{
    using namespace std::chrono_literals;
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0.05, 0s, 0s, AlarmPriority::High, false},
                   {Quantity::Therm2, AlarmLimit::L, 5, 1, 0s, 0s, AlarmPriority::Low, false}};
    return defs;
}

} // namespace CommandAcl
