// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notifyconfig.h"
#include "outmessage.h"

#include <QByteArray>
#include <QString>
#include <chrono>

// What one attempt came to.
struct SendOutcome
{
    enum class Kind
    {
        Sent,
        Refused, // will not get better by trying again: a wrong password, an unknown address
        Retry,   // the network, the server busy or away
    };
    Kind kind = Kind::Retry;
    QString reply; // the server's last words, or why it could not be reached; never a secret
};

// Blocking calls through libcurl, for the notifications' own thread only.
namespace CurlSend {
inline constexpr std::chrono::seconds ConnectTimeout{10};
inline constexpr std::chrono::seconds Timeout{60};

SendOutcome mail(const MailServer &server, const OutMessage &message, const QByteArray &text);
SendOutcome push(const PushServer &server, const OutMessage &message);
// A heartbeat or its failure ping: GET, or POST with the body.
SendOutcome ping(const QString &url, bool post, const QByteArray &body, const QString &caFile);
// How an HTTP status is taken: 2xx sent, 5xx/408/429 retried, the rest refused.
SendOutcome::Kind httpKind(long status);
} // namespace CurlSend
