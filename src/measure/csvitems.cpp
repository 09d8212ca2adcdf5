// SPDX-License-Identifier: GPL-3.0-or-later
#include "csvitems.h"

#include "textforms.h"

#include <QLocale>

namespace CsvItems {

QString textItem(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString dateItem(const QDate &date)
{
    return u'#' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'#';
}

QString numberItem(double value)
{
    // The C locale writes its exponent with a small e; the read-outs and
    // older readers of these files know the capital.
    return numberToText(value, QLocale::c()).replace(u'e', u'E');
}

QString line(const QStringList &items)
{
    return items.join(u',') + QStringLiteral("\r\n");
}

} // namespace CsvItems
