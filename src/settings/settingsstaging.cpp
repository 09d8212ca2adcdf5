// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsstaging.h"

#include "core/apptexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

SettingsStaging::SettingsStaging()
    : m_target(Settings().fileName()), m_staged(m_target + QStringLiteral(".saving"))
{
    // Left by a run that ended between writing and renaming: not the store.
    QFile::remove(m_staged);
    if (QFile::exists(m_target) && !QFile::copy(m_target, m_staged))
        m_copyFailed = AppTexts::settingsNotWritable(m_target);
    m_settings = std::make_unique<Settings>(m_staged);
}

SettingsStaging::~SettingsStaging()
{
    m_settings.reset();
    if (!m_committed)
        QFile::remove(m_staged);
}

std::optional<QString> SettingsStaging::write()
{
    if (!m_copyFailed.isEmpty())
        return m_copyFailed;
    if (m_settings->save()) {
        // The copy's own name would mislead: it is the store that was not written.
        return AppTexts::settingsNotWritable(m_target);
    }
    m_written = true;
    return std::nullopt;
}

std::optional<QString> SettingsStaging::commit()
{
    if (!m_written)
        return AppTexts::settingsNotWritable(m_target);
    m_settings.reset();
    // rename(2) replaces the store in one step: a reader sees the old file
    // or the new one, never a part.
    if (std::rename(QFile::encodeName(m_staged).constData(),
                    QFile::encodeName(m_target).constData()) != 0)
        return QStringLiteral("%1 cannot be replaced: %2")
            .arg(m_target, QString::fromLocal8Bit(std::strerror(errno)));
    m_committed = true;
    return std::nullopt;
}
