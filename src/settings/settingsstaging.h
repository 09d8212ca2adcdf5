// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings.h"

#include <QString>
#include <memory>
#include <optional>

// The operator's settings written first to a file beside the store and put
// in its place by one rename, for a save that must happen together with
// another write (a calibration's history record) or not at all. Until
// commit() the store is as it was; a staging that is not committed leaves
// nothing behind.
class SettingsStaging
{
public:
    SettingsStaging();
    ~SettingsStaging();
    SettingsStaging(const SettingsStaging &) = delete;
    SettingsStaging &operator=(const SettingsStaging &) = delete;

    // The copy of the store, to set the new values in.
    Settings &settings() { return *m_settings; }
    // Writes the copy beside the store. Why not, in words for the operator.
    [[nodiscard]] std::optional<QString> write();
    // Puts the written copy in the store's place. Why not.
    [[nodiscard]] std::optional<QString> commit();

    // The store's file, and the copy's beside it.
    QString fileName() const { return m_target; }
    QString stagedFileName() const { return m_staged; }

private:
    QString m_target;
    QString m_staged;
    std::unique_ptr<Settings> m_settings;
    bool m_written = false;
    bool m_committed = false;
    QString m_copyFailed;
};
