// SPDX-License-Identifier: GPL-3.0-or-later
#include "portname.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

QString portDeviceName(int port)
{
#ifdef Q_OS_WIN
    if (port < 1)
        return {};
    return QStringLiteral("COM%1").arg(port);
#else
    const QByteArray override = qgetenv("QEV_COMM" + QByteArray::number(port));
    if (!override.isEmpty())
        return QString::fromLocal8Bit(override);
    if (port < 1)
        return {};
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

namespace {

// The number in a name such as "COM3" or "QEV_COMM12", when it is a port number.
std::optional<int> trailingPortNumber(const QString &name, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (!ok || n < 1 || n > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return n;
}

#ifdef Q_OS_WIN
std::optional<int> comNumber(const QString &name)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return trailingPortNumber(name, com);
}
#else
// A link (a /dev/serial/by-id name, the simulator's link) and its target are
// the same device.
bool sameDevice(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
#endif

} // namespace

std::optional<int> portNumberFor(const QString &device)
{
    if (device.isEmpty())
        return std::nullopt;
#ifdef Q_OS_WIN
    return comNumber(device);
#else
    static const QRegularExpression env(QStringLiteral("^QEV_COMM(\\d+)$"));
    static const QRegularExpression ttyS(QStringLiteral("^/dev/ttyS(\\d+)$"));
    QList<int> candidates;
    for (const QString &key : QProcessEnvironment::systemEnvironment().keys()) {
        if (const auto n = trailingPortNumber(key, env))
            candidates << *n;
    }
    for (const QString &path : {device, QFileInfo(device).canonicalFilePath()}) {
        // /dev/ttyS<n-1>: the name's number is one below the port's.
        const QRegularExpressionMatch m = ttyS.match(path);
        bool ok = false;
        const int below = m.hasMatch() ? m.captured(1).toInt(&ok) : -1;
        if (ok && below < std::numeric_limits<qint16>::max())
            candidates << below + 1;
    }
    std::sort(candidates.begin(), candidates.end());
    // The environment may have taken a number away from its /dev/ttyS
    // device, so each candidate is asked where it really leads.
    for (const int n : candidates) {
        if (sameDevice(portDeviceName(n), device))
            return n;
    }
    return std::nullopt;
#endif
}

#ifndef Q_OS_WIN
// Whether a character device is a serial line: a terminal-class device that
// is neither the controlling terminal, the console, the pty multiplexer nor
// a virtual console. Anything else (a watchdog, a disk) is not ours to open.
static bool isSerialLine(dev_t device)
{
    const unsigned int maj = major(device);
    const unsigned int min = minor(device);
    if (maj == 5)
        return false; // /dev/tty, /dev/console, /dev/ptmx
    if (maj == 4)
        return min >= 64; // ttyS*; below are the virtual consoles
    if (maj >= 136 && maj <= 143)
        return true; // pty slaves (the module simulator's line)
    const QString subsystem =
        QFileInfo(QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(maj).arg(min))
            .symLinkTarget();
    return QFileInfo(subsystem).fileName() == QStringLiteral("tty");
}
#endif

QString serialDeviceForEntry(const QString &entry)
{
    const QString text = entry.trimmed();
    if (text.isEmpty() || text.contains(QChar(0)))
        return {};
#ifdef Q_OS_WIN
    return comNumber(text) ? text.toUpper() : QString();
#else
    QString path;
    if (text.startsWith(u'/')) {
        path = text;
    } else {
        // A bare name only ever reaches into /dev itself.
        if (text.contains(u'/') || text == QStringLiteral(".") || text == QStringLiteral(".."))
            return {};
        path = QStringLiteral("/dev/") + text;
    }
    // Only the file's kind is looked at; opening a device can have effects.
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    return isSerialLine(st.st_rdev) ? path : QString();
#endif
}
