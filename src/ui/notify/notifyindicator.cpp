// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifyindicator.h"

NotifyIndicator::NotifyIndicator(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("lblNotifications"));
    setText(tr("Notifications: on"));
}

void NotifyIndicator::showStatus(int waiting, qint64 sent, qint64 dropped, const QString &last,
                                 const QString &problem)
{
    QString shown;
    if (!problem.isEmpty())
        shown = problem.contains(QStringLiteral("refused")) ? tr("Notifications: refused")
                                                            : tr("Notifications: retrying");
    else if (waiting > 0)
        shown = tr("Notifications: %1 waiting").arg(waiting);
    else
        shown = tr("Notifications: delivered");
    setText(shown);
    QStringList tip;
    if (!problem.isEmpty())
        tip << problem;
    if (!last.isEmpty())
        tip << tr("Last: %1").arg(last);
    tip << tr("Waiting in the outbox: %1; sent this run: %2; dropped after a day: %3")
               .arg(waiting)
               .arg(sent)
               .arg(dropped);
    setToolTip(tip.join(u'\n'));
    setAccessibleDescription(toolTip());
}
