// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A child process whose wall clock is really set back and forward:
// libfaketime reads a time-stamp file on every look, while the monotonic
// clock runs on as the kernel's does when a clock is set.
namespace FakeTime {

// The library as the faketime package installs it (the faketime command
// itself sets a fixed offset that would win over the time-stamp file).
inline QString library()
{
    QStringList found;
    for (const QString &lib : {QStringLiteral("/usr/lib"), QStringLiteral("/usr/lib64")}) {
        const QDir d(lib);
        for (const QString &arch : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found << d.filePath(arch + QStringLiteral("/faketime/libfaketimeMT.so.1"));
        found << d.filePath(QStringLiteral("faketime/libfaketimeMT.so.1"));
    }
    for (const QString &f : found) {
        if (QFileInfo::exists(f))
            return f;
    }
    return {};
}

// Sets the child's clock off the real one ("+0", "-1h", "+23h"); written
// whole and renamed, so the child never reads half a line.
inline bool setOffset(const QString &stampFile, const QByteArray &offset)
{
    QFile f(stampFile + QStringLiteral(".new"));
    if (!f.open(QIODevice::WriteOnly) || f.write(offset + '\n') != offset.size() + 1)
        return false;
    f.close();
    QFile::remove(stampFile);
    return QFile::rename(f.fileName(), stampFile);
}

inline QProcessEnvironment environment(const QString &library, const QString &stampFile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FAKETIME"));
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), stampFile);
    env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    // libfaketime moves the monotonic clock with the wall clock unless told
    // not to; the kernel never does.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return env;
}

} // namespace FakeTime
