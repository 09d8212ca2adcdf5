// SPDX-License-Identifier: GPL-3.0-or-later
#include "modsimlaunch.h"

#include <QDeadlineTimer>
#include <QProcess>

QString launchModsim(QProcess &process, const QString &program, const QString &link,
                     const QStringList &moreArguments, std::chrono::milliseconds timeout)
{
    process.start(program, QStringList{QStringLiteral("--link"), link} + moreArguments);
    const QDeadlineTimer deadline(timeout);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return QStringLiteral("cannot start the module simulator %1: %2")
            .arg(program, process.errorString());
    while (!process.canReadLine()) {
        if (deadline.hasExpired() ||
            !process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return QStringLiteral("the module simulator %1 did not come up").arg(program);
    }
    const QString ready = QString::fromLocal8Bit(process.readLine()).trimmed();
    if (ready != QStringLiteral("ready ") + link)
        return QStringLiteral("the module simulator %1 said: %2").arg(program, ready);
    return {};
}
