// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

struct LineSettings
{
    int baud = 19200;
    QChar parity = u'n'; // n, e, o, m or s
    int dataBits = 8;
    int stopBits = 1; // 1 or 2
};

// Parses "speed,parity,data bits,stop bits" as the port takes it ("9600,n,8,1").
std::optional<LineSettings> parseLineSettings(const QString &text);
