// SPDX-License-Identifier: GPL-3.0-or-later
#include "logitems.h"

#include "measure/textforms.h"

#include <QDateTime>
#include <algorithm>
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

// What a time form asks for, in its order: the hour (of 12 or of 24), the
// minutes, the seconds, the day's half. Quoted literals and everything else
// are the words and marks between them.
enum class TimeField
{
    Hour,
    Minute,
    Second,
    DayHalf,
};

struct TimeForm
{
    QList<TimeField> fields;
    // Per field whether it is written with two digits ("HH", "mm").
    QList<bool> twoDigits;
    QStringList literals;
};

TimeForm timeForm(const QString &format)
{
    // Qt's time forms: h H m s z a A t are fields, anything else (quoted or
    // not, "'ga'" as "時") is written as it stands.
    TimeForm form;
    QString literal;
    const auto endLiteral = [&form, &literal] {
        if (!literal.trimmed().isEmpty())
            form.literals << literal;
        literal.clear();
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            const qsizetype close = format.indexOf(u'\'', i + 1);
            if (close == i + 1)
                literal += u'\'';
            else
                literal += format.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        if (!QStringView(u"hHmszaAt").contains(c)) {
            literal += c;
            ++i;
            continue;
        }
        endLiteral();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        std::optional<TimeField> field;
        if (c == u'h' || c == u'H')
            field = TimeField::Hour;
        else if (c == u'm')
            field = TimeField::Minute;
        else if (c == u's')
            field = TimeField::Second;
        else if (c == u'a' || c == u'A')
            field = TimeField::DayHalf;
        if (field) {
            form.fields << *field;
            form.twoDigits << (run == 2);
        }
        // "AP" and "ap" are one field.
        if (field == TimeField::DayHalf && i + run < format.size() &&
            (format[i + run] == u'p' || format[i + run] == u'P'))
            ++run;
        i += run;
    }
    endLiteral();
    return form;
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

// A time the logger wrote in the locale's long form, read by that form's
// fields alone: the form's words taken out, the locale's digits and day
// halves made ASCII, then the numbers in the form's order. Qt's own parser
// is never asked, so no locale's form reaches it.
std::optional<int> localeTime(QByteArrayView item, const QLocale &locale)
{
    const QString text = withPlainSpaces(QString::fromLocal8Bit(item)).trimmed();
    QString plain = asciiDigits(text);
    const TimeForm form = timeForm(withPlainSpaces(longTimeFormat(locale)));
    // The longer words first, so that a word inside another leaves it whole.
    QStringList words = form.literals;
    std::sort(words.begin(), words.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &word : words)
        plain.replace(word, QStringLiteral(" "));
    const QString am = withPlainSpaces(locale.amText());
    const QString pm = withPlainSpaces(locale.pmText());
    // The longer marker first: one may hold the other ("a" in "pa").
    const bool pmFirst = pm.size() >= am.size();
    for (const auto &[marker, by] :
         {std::pair{pmFirst ? pm : am, pmFirst ? QStringLiteral(" PM ") : QStringLiteral(" AM ")},
          std::pair{pmFirst ? am : pm,
                    pmFirst ? QStringLiteral(" AM ") : QStringLiteral(" PM ")}}) {
        if (!marker.isEmpty())
            plain.replace(marker, by, Qt::CaseInsensitive);
    }
    // A form that tells the day's half and a time that does not: no time
    // rather than a guess.
    if (form.fields.contains(TimeField::DayHalf) && !plain.contains(u" AM ") &&
        !plain.contains(u" PM "))
        return std::nullopt;
    bool ascii = true;
    for (const QChar c : plain)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        const QByteArray bytes = plain.toLatin1();
        if (const std::optional<int> t = plainTime(bytes.constData(), bytes.constEnd()))
            return t;
    }
    QList<int> numbers;
    QList<int> lengths;
    std::optional<bool> afternoon;
    for (qsizetype i = 0; i < plain.size();) {
        const QChar c = plain[i];
        if (c >= u'0' && c <= u'9') {
            int n = 0;
            qsizetype length = 0;
            while (i < plain.size() && plain[i] >= u'0' && plain[i] <= u'9' && length < 3) {
                n = n * 10 + (plain[i].unicode() - '0');
                ++i;
                ++length;
            }
            numbers << n;
            lengths << int(length);
            continue;
        }
        if (plain.mid(i, 4) == u" AM " || plain.mid(i, 4) == u" PM ") {
            if (afternoon)
                return std::nullopt;
            afternoon = plain[i + 1] == u'P';
            i += 4;
            continue;
        }
        // A word the form does not have: not this form's time.
        if (c.isLetter() || c.isHighSurrogate())
            return std::nullopt;
        ++i;
    }
    int hour = -1;
    int minute = 0;
    int second = 0;
    qsizetype next = 0;
    bool dayHalf = false;
    for (qsizetype f = 0; f < form.fields.size(); ++f) {
        const TimeField field = form.fields[f];
        if (field == TimeField::DayHalf) {
            dayHalf = true;
            continue;
        }
        if (next >= numbers.size() || lengths[next] > 2 ||
            (form.twoDigits[f] && lengths[next] != 2))
            return std::nullopt;
        const int n = numbers[next++];
        if (field == TimeField::Hour)
            hour = n;
        else if (field == TimeField::Minute)
            minute = n;
        else
            second = n;
    }
    if (next != numbers.size() || hour < 0 || minute > 59 || second > 59)
        return std::nullopt;
    if (dayHalf) {
        if (!afternoon || hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (*afternoon ? 12 : 0);
    } else if (afternoon || hour > 23) {
        return std::nullopt;
    }
    return (hour * 60 + minute) * 60 + second;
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
