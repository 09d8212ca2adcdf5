// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "core/apptexts.h"
#include "measure/textforms.h"

#include <QLocale>
#include <cmath>

std::optional<double> storedNumber(const QString &text)
{
    if (const std::optional<double> local = textToNumber(text))
        return local;
    QLocale period = QLocale::c();
    period.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = period.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

Settings::Settings()
    : m_store(QSettings::NativeFormat, QSettings::UserScope, Organization, Application)
{
}

Settings::Settings(const QString &iniPath) : m_store(iniPath, QSettings::IniFormat) {}

std::optional<QVariant> Settings::stored(const SettingKey &key) const
{
    QVariant v = m_store.value(key.path());
    if (!v.isValid())
        return std::nullopt;
    return v;
}

QVariant Settings::value(const SettingKey &key) const
{
    return stored(key).value_or(key.fallback);
}

void Settings::setValue(const SettingKey &key, const QVariant &value)
{
    m_store.setValue(key.path(), value);
}

QStringList Settings::groups() const
{
    return m_store.childGroups();
}

QStringList Settings::keysIn(const QString &group) const
{
    // QSettings walks groups through a mutable cursor; a copy of it is not
    // to be had, so the cursor is put back before returning.
    auto &store = const_cast<QSettings &>(m_store);
    store.beginGroup(group);
    const QStringList keys = store.childKeys();
    store.endGroup();
    return keys;
}

void Settings::removeGroup(const QString &group)
{
    m_store.remove(group);
}

std::optional<QString> Settings::save()
{
    m_store.sync();
    switch (m_store.status()) {
    case QSettings::NoError:
        return std::nullopt;
    case QSettings::AccessError:
        return AppTexts::settingsNotWritable(m_store.fileName());
    case QSettings::FormatError:
        return AppTexts::settingsMalformed(m_store.fileName());
    }
    return AppTexts::settingsNotWritable(m_store.fileName());
}

QString Settings::fileName() const
{
    return m_store.fileName();
}
