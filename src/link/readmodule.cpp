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

Task<ReadResult> ReadModule(SerialLink &link, QChar address)
{
    // Each co_await a statement of its own: the compiler mishandles a
    // co_await inside a braced initializer.
    const LineLease lease = co_await link.acquire();
    const ReadResult result = co_await ReadModule(link, lease, address);
    co_return result;
}

Task<ReadResult> ReadModule(SerialLink &link, const LineLease &, QChar address)
{
    co_await link.SendCommand(QStringLiteral("$") + address + QStringLiteral("RD\r"));
    const QString reply = co_await link.GetReply();
    const ReadResult result = ParseReply(reply);
    link.exchangeRead(address, result);
    co_return result;
}
