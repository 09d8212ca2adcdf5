// SPDX-License-Identifier: GPL-3.0-or-later
#include "logitems.h"

#include "measure/textforms.h"

#include <QDateTime>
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

// The text with the locale's own digits as ASCII ones (some locales' digits
// lie outside the basic plane).
QString asciiDigits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if (c >= 0x80 && QChar::isDigit(c)) {
            out += QChar(u'0' + QChar::digitValue(c));
        } else {
            out += text[i];
            if (pair)
                out += text[i + 1];
        }
        i += pair ? 1 : 0;
    }
    return out;
}

// The form's quoted literals ("'ga'"), which a row's time carries as they are.
QStringList quotedLiterals(const QString &format)
{
    QStringList literals;
    const QStringList parts = format.split(u'\'');
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        if (!parts[i].isEmpty())
            literals << parts[i];
    }
    return literals;
}

// Whether the form tells morning from afternoon (an unquoted "a" or "A").
bool hasDayHalf(const QString &format)
{
    const QStringList parts = format.split(u'\'');
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        if (parts[i].contains(u'a', Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Every kind of space as a plain one: where a time form has a space, a
// writer may have put a no-break, narrow no-break or thin one (Qt's own
// English forms put U+202F before AM and PM).
QString withPlainSpaces(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Separator_Space)
            c = u' ';
    }
    return text;
}

std::optional<int> localeTime(QByteArrayView item, const QLocale &locale)
{
    const QString text = withPlainSpaces(QString::fromLocal8Bit(item)).trimmed();
    QString plain = asciiDigits(text);
    const auto replaceMarker = [&plain](const QString &marker, const QString &by) {
        if (!marker.isEmpty())
            plain.replace(withPlainSpaces(marker), by, Qt::CaseInsensitive);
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
    const QString longForm = longTimeFormat(locale);
    for (const QString &format : {longForm, locale.timeFormat(QLocale::ShortFormat)}) {
        const QTime t = locale.toTime(text, withPlainSpaces(format));
        if (t.isValid())
            return t.msecsSinceStartOfDay() / 1000;
    }
    // Forms Qt does not read back itself (words around the numbers, digits
    // beyond the basic plane): the numbers with the words left out, once the
    // day's half is known where the form has one.
    for (const QString &literal : quotedLiterals(longForm))
        plain.replace(withPlainSpaces(literal), QStringLiteral(" "));
    QByteArray bytes;
    for (const QChar c : plain)
        bytes += c.unicode() < 0x80 ? char(c.unicode()) : ' ';
    if (hasDayHalf(longForm) && !bytes.contains("AM") && !bytes.contains("PM"))
        return std::nullopt;
    return plainTime(bytes.constData(), bytes.constEnd());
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
    // Words of three UTF-8 bytes a letter around the numbers take room.
    constexpr qsizetype MaxTimeBytes = 160;
    if (item.isEmpty() || item.size() > MaxTimeBytes)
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
