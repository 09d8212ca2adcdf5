// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notifymessage.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

enum class NotifyChannel
{
    Email,
    Push,
};

// One message for one recipient on one channel, as the outbox keeps it.
struct OutMessage
{
    qint64 id = 0;     // the outbox's number, in the order given
    QDateTime created; // UTC
    QString recipient; // the recipient's name
    NotifyChannel channel = NotifyChannel::Email;
    QString address; // the e-mail address or the push URL
    QString subject;
    QString body;
    NotifyPriority priority = NotifyPriority::High;
    QStringList tags;       // the alarms' tags, for the push form's Tags
    QString attachment;     // a file in the outbox's folder (the report); empty: none
    QString attachmentName; // as the recipient sees it
    bool test = false;      // tried once: its outcome is what the operator asked for

    // The recipient and channel: messages to one go out in order.
    QString destination() const
    {
        return recipient + (channel == NotifyChannel::Email ? QStringLiteral("/email")
                                                            : QStringLiteral("/push"));
    }
};
Q_DECLARE_METATYPE(OutMessage)
