// SPDX-License-Identifier: GPL-3.0-or-later
#include "linesettings.h"

#include "core/apptexts.h"

#include <QStringList>

QString portSettingsText(LineSettingsKind kind)
{
    return kind == LineSettingsKind::Calibration ? LineConstants::CalibrationSettings
                                                 : LineConstants::NormalSettings;
}

std::optional<LineSettings> parseLineSettings(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    LineSettings s;
    bool ok = false;
    s.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;
    const QString parity = parts[1].trimmed().toLower();
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity))
        return std::nullopt;
    s.parity = parity[0];
    s.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        return std::nullopt;
    s.stopBits = parts[3].trimmed().toInt(&ok);
    if (!ok || (s.stopBits != 1 && s.stopBits != 2))
        return std::nullopt;
    return s;
}
