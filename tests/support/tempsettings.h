// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// Per-user settings and data (the calibration history, the publishing queue)
// in a folder of their own for as long as this lives, never the operator's
// real ones.
struct TempSettings
{
    TempSettings()
    {
        // Without its folder the settings would go to the operator's own.
        if (!dir.isValid())
            qFatal("TempSettings: no temporary folder: %s", qPrintable(dir.errorString()));
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, dir.path());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    }
    ~TempSettings()
    {
        if (hadData)
            qputenv("XDG_DATA_HOME", oldData);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    TempSettings(const TempSettings &) = delete;
    TempSettings &operator=(const TempSettings &) = delete;

    bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QTemporaryDir dir;
};
