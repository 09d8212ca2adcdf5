// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// The two settings the line runs at: the modules' own, and the calibration
// module's, which answers at a speed of its own while the others are silent.
enum class LineSettingsKind
{
    Normal,
    Calibration,
};

// The settings text set on the port for each kind ("19200,n,8,1").
QString portSettingsText(LineSettingsKind kind);

struct LineSettings
{
    int baud = 19200;
    QChar parity = u'n'; // n, e, o, m or s
    int dataBits = 8;
    int stopBits = 1; // 1 or 2
};

// Parses "speed,parity,data bits,stop bits" as the port takes it ("9600,n,8,1").
std::optional<LineSettings> parseLineSettings(const QString &text);
