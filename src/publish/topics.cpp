// SPDX-License-Identifier: GPL-3.0-or-later
#include "topics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <array>
#include <charconv>
#include <cmath>

namespace Topics {

namespace {

QString configTopic(const QString &uniqueId)
{
    return QStringLiteral("homeassistant/sensor/%1/config").arg(uniqueId);
}

QString base(const QString &station)
{
    return QStringLiteral("qev/") + station + u'/';
}

// Home Assistant's ids take letters, digits, '_' and '-' only.
QString objectId(const QString &station)
{
    QString id;
    for (QChar c : station)
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : QChar(u'_');
    return id;
}

} // namespace

QString quantityKey(Quantity quantity)
{
    return QString::fromLatin1(quantitySpec(quantity).topicKey);
}

QString quantityUnit(Quantity quantity)
{
    return QString::fromUtf8(quantitySpec(quantity).unit);
}

QString quantityTopic(const QString &station, Quantity quantity)
{
    return base(station) + quantityKey(quantity);
}

QString stateTopic(const QString &station)
{
    return base(station) + QStringLiteral("state");
}

QString statusTopic(const QString &station)
{
    return base(station) + QStringLiteral("status");
}

QString stationTopic(const QString &station, const QString &level)
{
    return base(station) + level;
}

std::optional<QByteArray> payloadNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        value = 0; // no "-0"
    // Fixed notation is never longer than needed to read back exactly, and
    // to_chars ignores the locale.
    std::array<char, 400> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return QByteArray(buf.data(), static_cast<qsizetype>(r.ptr - buf.data()));
}

QByteArray stateJson(const CycleReadings &cycle)
{
    const QDateTime at = cycle.at.isValid() ? cycle.at : QDateTime::currentDateTimeUtc();
    QByteArray out = "{\"time\":\"";
    out += at.toTimeZone(QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
               .toLatin1();
    out += '"';
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        if (!cycle.values[i])
            continue;
        const auto number = payloadNumber(*cycle.values[i]);
        if (!number)
            continue;
        out += ",\"";
        out += Quantities[i].topicKey;
        out += "\":";
        out += *number;
    }
    out += '}';
    return out;
}

QString stationProblem(const QString &station)
{
    if (station.isEmpty())
        return QStringLiteral("the station name is empty");
    for (QChar c : station) {
        if (c == u'/' || c == u'+' || c == u'#')
            return QStringLiteral("the station name may not contain '/', '+' or '#'");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the station name may not contain control characters");
    }
    if (station.toUtf8().size() > 128)
        return QStringLiteral("the station name is longer than 128 bytes");
    return {};
}

QList<Message> discoveryConfigs(const QString &station)
{
    const QString id = objectId(station);
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("qev_") + id}},
        {QStringLiteral("name"), QStringLiteral("QEV ") + station},
        {QStringLiteral("model"), QStringLiteral("QEV instrument monitor")},
        {QStringLiteral("sw_version"), QStringLiteral(QEV_VERSION)},
    };
    QList<Message> out;
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        const auto q = static_cast<Quantity>(i);
        const QuantitySpec &qi = Quantities[i];
        const QString uniqueId =
            QStringLiteral("qev_%1_%2").arg(id, QString::fromLatin1(qi.topicKey));
        QJsonObject config{
            {QStringLiteral("name"), QString::fromLatin1(qi.dashboardName)},
            {QStringLiteral("unique_id"), uniqueId},
            // The entity's id on first sight; the operator may rename it.
            {QStringLiteral("default_entity_id"), QStringLiteral("sensor.") + uniqueId},
            {QStringLiteral("state_topic"), quantityTopic(station, q)},
            {QStringLiteral("availability_topic"), statusTopic(station)},
            {QStringLiteral("payload_available"), QString::fromLatin1(Online)},
            {QStringLiteral("payload_not_available"), QString::fromLatin1(Offline)},
            {QStringLiteral("state_class"), QString::fromLatin1(qi.stateClass)},
            {QStringLiteral("device"), device},
        };
        if (*qi.unit)
            config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(qi.unit));
        if (qi.deviceClass)
            config.insert(QStringLiteral("device_class"), QString::fromLatin1(qi.deviceClass));
        out.append({configTopic(uniqueId), QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return out;
}

QList<Message> discoveryClears(const QString &station)
{
    QList<Message> out;
    for (const Message &m : discoveryConfigs(station))
        out.append({m.topic, QByteArray()});
    return out;
}

} // namespace Topics
