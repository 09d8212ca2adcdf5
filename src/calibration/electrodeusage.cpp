// SPDX-License-Identifier: GPL-3.0-or-later
#include "electrodeusage.h"

#include "measure/textforms.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

// Keeps running counters of what each electrode has been through and converts them to and from
// JSON and a line of text. Each reading adds the time since the one before it to the electrode's
// entry in the book, provided the same electrode gave both and the gap is short. Readings must
// therefore come in time order. Changes raise a flag that takeChanged hands over and clears, so a
// caller can tell when the book needs saving.
void UsageCounter::reading(const QString &electrode, Clock::Monotonic at, double ph,
                           std::optional<double> celsius)
{
    // Both remembered values are replaced before any return, so a rejected span still leaves this
    // reading as the start of the next. Readings at 0, 2 and 10 s count 2 s, drop the 8 s, and go
    // on from 10.
    const std::optional<Clock::Monotonic> last = std::exchange(m_last, at);
    const bool same = std::exchange(m_lastElectrode, electrode) == electrode;
    ElectrodeUsage &u = m_book[electrode];
    // Taken before the span is judged, so even a first reading or one after a long gap can raise
    // the highest temperature.
    if (celsius && (!u.highestCelsius || *celsius > *u.highestCelsius)) {
        u.highestCelsius = celsius;
        m_changed = true;
    }
    // An electrode changed between readings has not served that span.
    if (!last || !same || at <= *last || at - *last > LongestGap)
        return;
    const double seconds = std::chrono::duration<double>(at - *last).count();
    u.serviceSeconds += seconds;
    // The limits themselves do not count: at exactly pH 10 only the service time grows. Hot time
    // is separate and may cover the same seconds as either pH counter.
    if (ph > UsageHighPh)
        u.highPhSeconds += seconds;
    if (ph < UsageLowPh)
        u.lowPhSeconds += seconds;
    if (celsius && *celsius > UsageHotCelsius)
        u.hotSeconds += seconds;
    m_changed = true;
}

void UsageCounter::calibrated(const QString &electrode)
{
    ++m_book[electrode].calibrations;
    m_changed = true;
}

std::optional<ElectrodeUsage> UsageCounter::usage(const QString &electrode) const
{
    // Looked up without operator[], so asking about an unknown electrode does not add it to the
    // book.
    const auto it = m_book.constFind(electrode);
    return it == m_book.cend() ? std::nullopt : std::optional<ElectrodeUsage>(*it);
}

QString usageFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/electrode-usage.json");
}

QByteArray usageFileBytes(const UsageBook &book)
{
    QJsonObject electrodes;
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        const ElectrodeUsage &u = it.value();
        // The names spell out the limits 10, 3 and 40, as usageText does, so they are true only
        // while the Usage constants keep those values. parseUsageFile reads the same names.
        QJsonObject o{{"service_s", u.serviceSeconds},
                      {"ph_above_10_s", u.highPhSeconds},
                      {"ph_below_3_s", u.lowPhSeconds},
                      {"above_40_c_s", u.hotSeconds},
                      {"calibrations", u.calibrations}};
        // Left out when no temperature was ever read, so that reading back can tell this from 0
        // °C.
        if (u.highestCelsius)
            o.insert("highest_c", *u.highestCelsius);
        electrodes.insert(it.key(), o);
    }
    return QJsonDocument(QJsonObject{{"version", 1}, {"electrodes", electrodes}})
        .toJson(QJsonDocument::Indented);
}

std::optional<UsageBook> parseUsageFile(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value("electrodes").isObject())
        return std::nullopt;
    UsageBook book;
    const QJsonObject electrodes = doc.object().value("electrodes").toObject();
    for (auto it = electrodes.begin(); it != electrodes.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        ElectrodeUsage u;
        // A counter that is missing or no number reads as 0, so one damaged field does not cost
        // the whole book.
        u.serviceSeconds = o.value("service_s").toDouble();
        u.highPhSeconds = o.value("ph_above_10_s").toDouble();
        u.lowPhSeconds = o.value("ph_below_3_s").toDouble();
        u.hotSeconds = o.value("above_40_c_s").toDouble();
        u.calibrations = o.value("calibrations").toInt();
        if (o.value("highest_c").isDouble())
            u.highestCelsius = o.value("highest_c").toDouble();
        book.insert(it.key(), u);
    }
    return book;
}

QString usageText(const ElectrodeUsage &u)
{
    const auto hours = [](double seconds) { return numberToDecimals(seconds / 3600, 1) + " h"; };
    // The first call fills the five texts at once and leaves %6 for the count. 1080 seconds appear
    // as "0.3 h".
    return QStringLiteral("%1 in service, %2 above pH 10, %3 below pH 3, %4 above 40 °C, "
                          "highest %5, %6 calibrations")
        .arg(hours(u.serviceSeconds), hours(u.highPhSeconds), hours(u.lowPhSeconds),
             hours(u.hotSeconds),
             u.highestCelsius ? numberToDecimals(*u.highestCelsius, 1) + QStringLiteral(" °C")
                              : QStringLiteral("-"))
        .arg(u.calibrations);
}
