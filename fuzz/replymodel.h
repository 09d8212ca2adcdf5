// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reply rules written a second time, plainly and apart from the link's
// own code, so that the fuzzer can tell what the link should have made of the
// bytes it took. Plain std::string throughout: nothing here shares a line
// with the code it checks.

#include <optional>
#include <string>

namespace ReplyModel {

inline const std::string Timeout = "TIMEOUT";

// The reply one drain must give for the bytes it took, in the order taken.
// Only the last frame start ("*" or "?", eighth bit ignored) can begin the
// reply, and only when the very last byte of the drain is its carriage return.
inline std::string replyFor(const std::string &bytesRead)
{
    std::string seven;
    for (const char c : bytesRead)
        seven += static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
    const std::string::size_type start = seven.find_last_of("*?");
    if (start == std::string::npos)
        return Timeout;
    const std::string frame = seven.substr(start);
    if (frame.back() != '\r')
        return Timeout;
    return frame.substr(0, frame.size() - 1);
}

enum class Outcome
{
    ValueRead,
    EmptyField,
    NoValidReply
};

struct Parsed
{
    Outcome outcome = Outcome::NoValidReply;
    std::string field;
};

// A reply that begins with "*" carries its value in characters 3 to 10.
inline Parsed parse(const std::string &reply)
{
    if (reply.empty() || reply[0] != '*')
        return {Outcome::NoValidReply, {}};
    if (reply.size() <= 2)
        return {Outcome::EmptyField, {}};
    return {Outcome::ValueRead, reply.substr(2, 8)};
}

// The field without the blanks around it when it is a module's decimal
// number: an optional sign, then digits with at most one point among them and
// at least one digit. Nothing for anything else.
inline std::optional<std::string> decimalText(const std::string &field)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::string::size_type begin = 0;
    std::string::size_type end = field.size();
    while (begin < end && blank(field[begin]))
        ++begin;
    while (end > begin && blank(field[end - 1]))
        --end;
    const std::string text = field.substr(begin, end - begin);
    std::string::size_type i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    int points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    return text;
}

} // namespace ReplyModel
