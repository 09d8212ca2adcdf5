// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/task.h"

#include <QChar>
#include <QString>

class LineLease;
class SerialLink;

struct ReadResult
{
    enum Outcome
    {
        ValueRead,
        EmptyField,
        NoValidReply,
    };
    Outcome outcome = NoValidReply;
    QString field; // characters 3 to 10 of the reply, for ValueRead only

    bool operator==(const ReadResult &) const = default;
};

// Cuts the value field out of a reply as GetReply returns it.
ReadResult ParseReply(const QString &reply);

// One read transaction: "$", the address, "RD", carriage return; then, after
// the reply wait, the reply. It waits its turn for the line and holds it
// from the send to the drain.
Task<ReadResult> ReadModule(SerialLink &link, QChar address);
// The same under a lease the caller already holds (and keeps).
Task<ReadResult> ReadModule(SerialLink &link, const LineLease &lease, QChar address);
