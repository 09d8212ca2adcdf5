// SPDX-License-Identifier: GPL-3.0-or-later
#include "utctime.h"

QString utcText(const QDateTime &at, UtcForm form)
{
    if (!at.isValid())
        return {};
    // A format of our own rather than Qt::ISODate: that gives "+00:00" for
    // a moment kept in a time zone that happens to be UTC.
    return at.toUTC().toString(form == UtcForm::Milliseconds
                                   ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                   : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QDateTime fromUtcText(const QString &text)
{
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at.toUTC() : QDateTime();
}
