// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

class SerialLink;

struct ReadResult
{
    enum Outcome
    {
        ValueRead,
        EmptyField,
        NoValidReply
    };
    Outcome outcome = NoValidReply;
    QString field; // characters 3 to 10 of the reply, for ValueRead only

    bool operator==(const ReadResult &) const = default;
};

// Cuts the value field out of a reply as GetReply returns it.
ReadResult ParseReply(const QString &reply);

// One read transaction: "$", the address, "RD", carriage return; then the
// reply. An exchange asked for while another one is still in progress (from a
// timer firing inside a message box) does not start and ends as EmptyField,
// the outcome every caller ends quietly on.
ReadResult ReadModule(SerialLink &link, QChar address);
