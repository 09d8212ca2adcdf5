// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>
#include <QTemporaryDir>

// Per-user settings in a folder of their own for as long as this lives, never
// the operator's real ones.
struct TempSettings
{
    TempSettings()
    {
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, dir.path());
    }
    QTemporaryDir dir;
};
