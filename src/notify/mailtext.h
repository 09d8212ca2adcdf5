// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outmessage.h"

#include <QByteArray>
#include <QString>

namespace MailText {
// The whole message as the mail server takes it: headers, a UTF-8 text part
// and the attachment (base64, so no line of it can end the message early),
// lines ended by CRLF. Nothing given by a user reaches a header unencoded.
QByteArray compose(const OutMessage &message, const QString &from, const QString &station);
// A header's text, encoded where it is not plain ASCII.
QByteArray headerText(const QString &text);
} // namespace MailText
