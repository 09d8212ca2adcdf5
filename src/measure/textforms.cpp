// SPDX-License-Identifier: GPL-3.0-or-later
#include "textforms.h"

#include "decimalround.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <functional>

namespace {

// Qt's date and time formats quote literals in single quotes; these helpers
// rewrite only the unquoted parts.
QString mapUnquoted(const QString &format, const std::function<QString(const QString &)> &fn)
{
    QString out;
    QString plain;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            if (!quoted) {
                out += fn(plain);
                plain.clear();
            }
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else {
            plain += c;
        }
    }
    out += fn(plain);
    return out;
}

QString withYearDigits(const QString &format, const QString &year)
{
    static const QRegularExpression years(QStringLiteral("y+"));
    return mapUnquoted(format, [&](const QString &s) {
        QString r = s;
        return r.replace(years, year);
    });
}

QString shortTimeFormat()
{
    return QLocale().timeFormat(QLocale::ShortFormat);
}

// Numbers are written with ASCII digits, "-" and "E" whatever the locale, so
// that a stored setting reads back in any locale and read-outs never carry
// native digits or a typographic minus; only the decimal separator is the
// operator's own.
QString withDecimalSeparator(QString plain, const QLocale &locale = QLocale())
{
    const QString point = locale.decimalPoint();
    if (point != QStringLiteral("."))
        plain.replace(u'.', point);
    return plain;
}

// The text in that form with the locale's separator turned back into a
// period, or nothing when it is not in that form.
std::optional<QString> plainNumber(const QString &text)
{
    const QString point = QRegularExpression::escape(QLocale().decimalPoint());
    const QRegularExpression form(
        QStringLiteral("^[+-]?([0-9]+(%1[0-9]*)?|%1[0-9]+)([eE][+-]?[0-9]+)?$").arg(point));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QString plain = text;
    plain.replace(QLocale().decimalPoint(), QStringLiteral("."));
    return plain;
}

} // namespace

QString numberToText(double value)
{
    return numberToText(value, QLocale());
}

QString numberToText(double value, const QLocale &locale)
{
    if (value == 0)
        value = 0; // no "-0"
    return withDecimalSeparator(QString::number(value, 'g', 15).replace(u'e', u'E'), locale);
}

namespace {

// Rounded to the decimals, all of them written, with a period; no "-" before
// a value that rounds to zero.
QString plainFixed(double value, int decimals)
{
    value = roundDecimal(value, decimals);
    if (value == 0)
        value = 0;
    return QString::number(value, 'f', decimals);
}

} // namespace

QString numberToFixedText(double value, int maxDecimals)
{
    QString text = plainFixed(value, maxDecimals);
    if (maxDecimals > 0 && text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return withDecimalSeparator(text);
}

QString numberToDecimals(double value, int decimals)
{
    return withDecimalSeparator(plainFixed(value, decimals));
}

QString numberToSignedDecimals(double value, int decimals)
{
    const QString text = numberToDecimals(value, decimals);
    return text.startsWith(u'-') || text == numberToDecimals(0, decimals) ? text : u'+' + text;
}

std::optional<double> textToNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double v = 0;
    // Our own form first, the one every read-out and stored setting is
    // written in; then whatever else the locale itself reads, as an operator
    // there may type it (native digits, a typographic minus).
    if (const std::optional<QString> plain = plainNumber(trimmed)) {
        v = QLocale::c().toDouble(*plain, &ok);
    } else {
        QLocale locale;
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        v = locale.toDouble(trimmed, &ok);
    }
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> moduleValueToNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString longTimeFormat(const QLocale &locale)
{
    // The zone goes with whatever only sets it apart: the brackets around it
    // ("(t)", "[t]") and the comma and blanks before it ("HH:mm:ss, t").
    static const QRegularExpression zone(
        QStringLiteral("[\\s,]*(\\(\\s*t+\\s*\\)|\\[\\s*t+\\s*\\]|t+)\\s*"));
    static const QRegularExpression blanks(QStringLiteral("\\s{2,}"));
    const QString f = mapUnquoted(locale.timeFormat(QLocale::LongFormat), [](const QString &s) {
        QString r = s;
        return r.replace(zone, QStringLiteral(" ")).replace(blanks, QStringLiteral(" "));
    });
    return f.trimmed();
}

QString shortDateFormat()
{
    return withYearDigits(QLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("yyyy"));
}

QString dateToText(const DateValue &value)
{
    const QLocale locale;
    const QTime time = value.time.isValid() ? value.time : QTime(0, 0);
    if (!value.hasDate())
        return locale.toString(time, longTimeFormat(locale));
    QString text = locale.toString(value.date, shortDateFormat());
    if (value.hasTime())
        text += u' ' + locale.toString(time, longTimeFormat(locale));
    return text;
}

std::optional<DateValue> textToDate(const QString &input)
{
    const QLocale locale;
    const QString text = input.simplified();
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // Two-digit years first: a four-digit year does not fit "yy", while
    // "yyyy" would take "01" as the year 1.
    for (const bool twoDigits : {true, false}) {
        const QString dateFormat =
            withYearDigits(shortDate, twoDigits ? QStringLiteral("yy") : QStringLiteral("yyyy"));
        const auto pivot = [twoDigits](QDate d) {
            return twoDigits && d.year() < 1930 ? d.addYears(100) : d;
        };
        const QDate date = locale.toDate(text, dateFormat);
        if (date.isValid())
            return DateValue{pivot(date), QTime()};
        for (const QString &timeFormat : {longTimeFormat(locale), shortTimeFormat()}) {
            const QDateTime dt = locale.toDateTime(text, dateFormat + u' ' + timeFormat);
            if (dt.isValid())
                return DateValue{pivot(dt.date()), dt.time()};
        }
    }
    return std::nullopt;
}
