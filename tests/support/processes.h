// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// What /proc tells about other processes: who a process started, what it
// runs with, which files it holds open.
namespace Processes {

inline QByteArray stat(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fields after "pid (name)"; the name may hold spaces and parentheses.
inline QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray s = stat(pid);
    const qsizetype end = s.lastIndexOf(')');
    return end < 0 ? QList<QByteArray>() : s.mid(end + 2).split(' ');
}

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
inline bool gone(qint64 pid)
{
    const QList<QByteArray> f = statFields(pid);
    return f.isEmpty() || f.at(0) == "Z";
}

inline QList<qint64> children(qint64 parent)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        const QList<QByteArray> f = statFields(pid);
        if (f.size() > 1 && f.at(1).toLongLong() == parent && f.at(0) != "Z")
            found << pid;
    }
    return found;
}

inline QStringList arguments(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray &a : f.readAll().split('\0'))
        if (!a.isEmpty())
            args << QString::fromLocal8Bit(a);
    return args;
}

// True when the process holds the file (or what a link leads to) open.
inline bool holdsOpen(qint64 pid, const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

} // namespace Processes
