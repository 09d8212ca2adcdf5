// SPDX-License-Identifier: GPL-3.0-or-later
#include "portname.h"

#include <QByteArray>
#include <QtGlobal>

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
