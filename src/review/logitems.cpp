// SPDX-License-Identifier: GPL-3.0-or-later
#include "logitems.h"

#include <QDateTime>
#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Hours, minutes and seconds as three digit groups with anything but letters
// between and around them, and at most an AM/PM marker in letters.
std::optional<int> plainTime(const char *p, const char *end)
{
    std::array<int, 3> numbers{};
    std::array<int, 3> digits{};
    int count = 0;
    bool inNumber = false;
    char marker[4];
    int markerLength = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (isDigit(c)) {
            if (!inNumber) {
                if (count == 3)
                    return std::nullopt;
                ++count;
                inNumber = true;
            }
            const auto n = static_cast<std::size_t>(count - 1);
            numbers[n] = numbers[n] * 10 + (c - '0');
            if (++digits[n] > 2)
                return std::nullopt;
            continue;
        }
        inNumber = false;
        if (isLetter(c)) {
            if (markerLength == 2)
                return std::nullopt;
            marker[markerLength++] = static_cast<char>(c & ~0x20);
        } else if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '"') {
            return std::nullopt;
        }
    }
    if (count != 3 || digits[1] != 2 || digits[2] != 2 || numbers[1] > 59 || numbers[2] > 59)
        return std::nullopt;
    int hour = numbers[0];
    if (markerLength > 0) {
        if (markerLength == 2 && marker[1] != 'M')
            return std::nullopt;
        if (marker[0] != 'A' && marker[0] != 'P')
            return std::nullopt;
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (marker[0] == 'P' ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return (hour * 60 + numbers[1]) * 60 + numbers[2];
}

// The text with the locale's own digits as ASCII ones.
QString asciiDigits(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() >= 0x80 && c.isDigit())
            c = QChar(u'0' + c.digitValue());
    }
    return text;
}

QString longTimeFormat(const QLocale &locale)
{
    // As the writer: the long form without its time zone.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    QString f = locale.timeFormat(QLocale::LongFormat);
    return f.replace(zone, QStringLiteral(" ")).trimmed();
}

std::optional<int> localeTime(QByteArrayView item, const QLocale &locale)
{
    const QString text = QString::fromLocal8Bit(item).trimmed();
    QString plain = asciiDigits(text);
    const auto replaceMarker = [&plain](const QString &marker, const QString &by) {
        if (!marker.isEmpty())
            plain.replace(marker, by, Qt::CaseInsensitive);
    };
    replaceMarker(locale.amText(), QStringLiteral("AM"));
    replaceMarker(locale.pmText(), QStringLiteral("PM"));
    bool ascii = true;
    for (const QChar c : plain)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        const QByteArray bytes = plain.toLatin1();
        if (const std::optional<int> t = plainTime(bytes.constData(), bytes.constEnd()))
            return t;
    }
    for (const QString &format :
         {longTimeFormat(locale), locale.timeFormat(QLocale::ShortFormat)}) {
        const QTime t = locale.toTime(text, format);
        if (t.isValid())
            return t.msecsSinceStartOfDay() / 1000;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> parseNumberItem(const char *begin, const char *end)
{
    // The logger's usual form, an optional minus and at most 15 digits with
    // an optional period, is an exact integer and one division by an exact
    // power of ten: correctly rounded, as from_chars is, and far quicker.
    static constexpr std::array<double, 16> Tens = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *p = begin;
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t mantissa = 0;
    const char *point = nullptr;
    for (; p < end; ++p) {
        const char c = *p;
        if (isDigit(c))
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
        else if (c == '.' && !point)
            point = p;
        else
            break;
    }
    const auto digits = (end - begin) - (negative ? 1 : 0) - (point ? 1 : 0);
    if (p == end && digits > 0 && digits <= 15) {
        double v = double(mantissa);
        if (point && point + 1 < end)
            v /= Tens[std::size_t(end - point - 1)];
        return negative ? -v : v;
    }
    double v = 0;
    const auto [rest, error] = std::from_chars(begin, end, v);
    if (error != std::errc() || rest != end || begin == end)
        return std::nullopt;
    return v;
}

std::optional<int> parseTimeOfDay(QByteArrayView item, const QLocale &locale)
{
    if (const std::optional<int> t = plainTime(item.data(), item.data() + item.size()))
        return t;
    if (item.isEmpty() || item.size() > 64)
        return std::nullopt;
    return localeTime(item, locale);
}

std::optional<double> parseLitersText(QByteArrayView item, const QLocale &locale)
{
    if (item.isEmpty() || item.size() > 64)
        return std::nullopt;
    char plain[64];
    int separators = 0;
    bool period = false;
    bool comma = false;
    bool ascii = true;
    for (qsizetype i = 0; i < item.size(); ++i) {
        char c = item[i];
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (c == '.' || c == ',') {
            ++separators;
            (c == '.' ? period : comma) = true;
            c = '.';
        }
        plain[i] = c;
    }
    if (ascii) {
        if (period && comma)
            return std::nullopt;
        if (separators <= 1)
            if (const std::optional<double> v = parseNumberItem(plain, plain + item.size()))
                return std::isfinite(*v) ? v : std::nullopt;
    }
    // The reading locale's own separator and digits.
    QString text = asciiDigits(QString::fromLocal8Bit(item).trimmed());
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    text.replace(locale.negativeSign(), QStringLiteral("-"));
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || text.contains(u','))
        return std::nullopt;
    return v;
}
