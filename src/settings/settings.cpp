// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "core/apptexts.h"
#include "measure/textforms.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QStringDecoder>
#include <cmath>

namespace {

QMutex setAsideLock;
std::optional<QString> setAsideText;

// The file the operator's store is kept in, found without reading it: a
// store of a name nobody uses tells the folder the stores are in. Empty
// where the store is no file (the registry).
QString storePath()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope,
                          QStringLiteral("qev-store-folder"), QStringLiteral("probe"));
    const QFileInfo probed(probe.fileName());
    if (!probed.isAbsolute() || probed.suffix() != QLatin1String("conf"))
        return {};
    return QFileInfo(probed.path()).path() + u'/' + Settings::Organization + u'/' +
           Settings::Application + QStringLiteral(".conf");
}

// Why the bytes are no settings file; empty when they may be one.
QString notSettings(QFile &file)
{
    if (file.size() > Settings::MaxStoreBytes)
        return QStringLiteral("%1 bytes").arg(file.size());
    const QByteArray bytes = file.readAll();
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return QStringLiteral("binary");
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QStringLiteral("binary");
    return {};
}

} // namespace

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
    : m_store(setAsideIfNotSettings(), QSettings::UserScope, Organization, Application)
{
}

QSettings::Format Settings::setAsideIfNotSettings()
{
    // Before the store reads the file: a 50 MB file of anything would be
    // read whole and parsed for keys it cannot hold.
    const QString path = storePath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QSettings::NativeFormat;
    const QString why = notSettings(file);
    file.close();
    if (why.isEmpty())
        return QSettings::NativeFormat;
    const QString aside =
        path + QStringLiteral(".not-settings-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString text =
        QFile::rename(path, aside)
            ? QStringLiteral("%1 is not a settings file (%2): it is kept as %3, and the settings "
                             "are the defaults until saved again")
                  .arg(QDir::toNativeSeparators(path), why, QDir::toNativeSeparators(aside))
            : QStringLiteral("%1 is not a settings file (%2), and it cannot be set aside")
                  .arg(QDir::toNativeSeparators(path), why);
    qWarning("qev: %s", qPrintable(text));
    const QMutexLocker lock(&setAsideLock);
    setAsideText = text;
    return QSettings::NativeFormat;
}

std::optional<QString> Settings::takeSetAside()
{
    const QMutexLocker lock(&setAsideLock);
    return std::exchange(setAsideText, std::nullopt);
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
