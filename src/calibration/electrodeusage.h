// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <chrono>
#include <optional>

// What an electrode has been through, kept by its serial number as the
// electrode's own counters: times in seconds, temperatures in °C.
struct ElectrodeUsage
{
    double serviceSeconds = 0; // the pH channel read with this electrode
    double highPhSeconds = 0;  // at pH above UsageHighPh
    double lowPhSeconds = 0;   // at pH below UsageLowPh
    double hotSeconds = 0;     // above UsageHotCelsius at the pH temperature
    std::optional<double> highestCelsius;
    int calibrations = 0; // recorded since the counters began
    bool operator==(const ElectrodeUsage &) const = default;
};
using UsageBook = QMap<QString, ElectrodeUsage>;

inline constexpr double UsageHighPh = 10;
inline constexpr double UsageLowPh = 3;
inline constexpr double UsageHotCelsius = 40;

// Counts the time between readings of the pH on the monotonic clock: the
// span from one reading to the next counts, at the next one's pH and
// temperature, when it is short; a longer one (the channel off, the line
// lost, the program stopped) is no service.
class UsageCounter
{
public:
    static constexpr std::chrono::seconds LongestGap{5}; // a few polling cycles

    // A cycle that read the pH of electrode (the serial number in use).
    void reading(const QString &electrode, Clock::Monotonic at, double ph,
                 std::optional<double> celsius);
    void calibrated(const QString &electrode);

    const UsageBook &book() const { return m_book; }
    void setBook(UsageBook book) { m_book = std::move(book); }
    std::optional<ElectrodeUsage> usage(const QString &electrode) const;
    // Changed since the last takeChanged().
    bool takeChanged() { return std::exchange(m_changed, false); }

private:
    UsageBook m_book;
    std::optional<Clock::Monotonic> m_last;
    QString m_lastElectrode;
    bool m_changed = false;
};

// $XDG_DATA_HOME/qev/electrode-usage.json (~/.local/share when unset).
QString usageFileName();
// The book as the file holds it: one JSON object, numbers with a period.
QByteArray usageFileBytes(const UsageBook &book);
// Nothing when the bytes are no usage file.
std::optional<UsageBook> parseUsageFile(const QByteArray &bytes);

// "12.5 h in service, 0.3 h above pH 10, 0 h below pH 3, 1.2 h above 40 °C,
// highest 41.3 °C, 4 calibrations".
QString usageText(const ElectrodeUsage &usage);
