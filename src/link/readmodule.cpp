// SPDX-License-Identifier: GPL-3.0-or-later
#include "readmodule.h"

#include "seriallink.h"

ReadResult ParseReply(const QString &reply)
{
    if (!reply.startsWith(u'*'))
        return {ReadResult::NoValidReply, {}};
    const QString field = reply.mid(2, 8);
    if (field.isEmpty())
        return {ReadResult::EmptyField, {}};
    return {ReadResult::ValueRead, field};
}

ReadResult ReadModule(SerialLink &link, QChar address)
{
    ReentryGuard::Scope exchange(link.exchangeGuard());
    if (!exchange.entered())
        return {ReadResult::EmptyField, {}};
    link.SendCommand(QStringLiteral("$") + address + QStringLiteral("RD\r"));
    return ParseReply(link.GetReply());
}
