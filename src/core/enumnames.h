// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

// The names an enum's values are written by in files, settings and
// messages, in one table: each value with its name (Latin-1). A table is
// declared where its enum's names are kept:
//
//     constexpr auto PriorityNames = enumNames<AlarmPriority>(
//         {{AlarmPriority::High, "high"}, {AlarmPriority::Medium, "medium"}, ...});
//
// and read both ways. Which case a name is read in is part of the stored
// form it belongs to, so every reading says it.
template <typename Enum> struct EnumName
{
    Enum value;
    const char *name;
};

template <typename Enum, std::size_t N> class EnumNames
{
public:
    constexpr explicit EnumNames(const std::array<EnumName<Enum>, N> &entries) : m_entries(entries)
    {
    }

    // Empty for a value the table does not hold.
    QString nameOf(Enum value) const
    {
        for (const EnumName<Enum> &e : m_entries) {
            if (e.value == value)
                return QString::fromLatin1(e.name);
        }
        return {};
    }

    std::optional<Enum> valueOf(QStringView text, Qt::CaseSensitivity cs) const
    {
        for (const EnumName<Enum> &e : m_entries) {
            if (text.compare(QLatin1String(e.name), cs) == 0)
                return e.value;
        }
        return std::nullopt;
    }

    constexpr std::size_t size() const { return N; }
    constexpr const EnumName<Enum> *begin() const { return m_entries.data(); }
    constexpr const EnumName<Enum> *end() const { return m_entries.data() + N; }

private:
    std::array<EnumName<Enum>, N> m_entries;
};

template <typename Enum, std::size_t N>
constexpr EnumNames<Enum, N> enumNames(const EnumName<Enum> (&entries)[N])
{
    std::array<EnumName<Enum>, N> a{};
    for (std::size_t i = 0; i < N; ++i)
        a[i] = entries[i];
    return EnumNames<Enum, N>(a);
}
