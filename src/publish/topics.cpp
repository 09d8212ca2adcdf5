// SPDX-License-Identifier: GPL-3.0-or-later
#include "topics.h"

#include "core/utctime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    out += utcText(at).toLatin1();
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

namespace {
QJsonObject deviceOf(const QString &station)
{
    return QJsonObject{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("qev_") + objectId(station)}},
        {QStringLiteral("name"), QStringLiteral("QEV ") + station},
        {QStringLiteral("model"), QStringLiteral("QEV instrument monitor")},
        {QStringLiteral("sw_version"), QStringLiteral(QEV_VERSION)},
    };
}
} // namespace

QString alarmTopic(const QString &station)
{
    return base(station) + QStringLiteral("alarm");
}

namespace {
QString commandFrom(const QString &station)
{
    return base(station) + QStringLiteral("command/from/");
}
} // namespace

QString commandSubscription(const QString &station)
{
    return commandFrom(station) + u'+';
}

QString commandResultTopic(const QString &station)
{
    return base(station) + QStringLiteral("command/result");
}

std::optional<QString> commandSender(const QString &station, const QString &topic)
{
    const QString prefix = commandFrom(station);
    if (!topic.startsWith(prefix))
        return std::nullopt;
    const QString user = topic.mid(prefix.size());
    if (user.isEmpty() || user.contains(u'/'))
        return std::nullopt;
    return user;
}

QString noteTopic(const QString &station)
{
    return base(station) + QStringLiteral("note");
}

QList<Message> alarmDiscoveryConfigs(const QString &station, const QList<AlarmEntity> &alarms)
{
    QList<Message> out;
    const QString id = objectId(station);
    for (const AlarmEntity &a : alarms) {
        const QString uniqueId = QStringLiteral("qev_%1_alarm_%2").arg(id, a.tag);
        // On while active, acknowledged or not; a shelved, returned or
        // out-of-service alarm is off.
        const QString value =
            QStringLiteral("{{ 'ON' if value_json | selectattr('tag', 'equalto', '%1') "
                           "| selectattr('state', 'in', ['active unacknowledged', "
                           "'active acknowledged']) | list | length > 0 else 'OFF' }}")
                .arg(a.tag);
        const QJsonObject config{
            {QStringLiteral("name"), QStringLiteral("Alarm ") + a.name},
            {QStringLiteral("unique_id"), uniqueId},
            {QStringLiteral("default_entity_id"), QStringLiteral("binary_sensor.") + uniqueId},
            {QStringLiteral("state_topic"), stationTopic(station, AlarmsLevel)},
            {QStringLiteral("value_template"), value},
            {QStringLiteral("device_class"), QStringLiteral("problem")},
            {QStringLiteral("availability_topic"), statusTopic(station)},
            {QStringLiteral("payload_available"), QString::fromLatin1(Online)},
            {QStringLiteral("payload_not_available"), QString::fromLatin1(Offline)},
            {QStringLiteral("device"), deviceOf(station)},
        };
        out.append({QStringLiteral("homeassistant/binary_sensor/%1/config").arg(uniqueId),
                    QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return out;
}

QList<Message> alarmDiscoveryClears(const QString &station, const QList<AlarmEntity> &alarms)
{
    QList<Message> out;
    for (const Message &m : alarmDiscoveryConfigs(station, alarms))
        out.append({m.topic, QByteArray()});
    return out;
}

QList<Message> discoveryConfigs(const QString &station)
{
    const QString id = objectId(station);
    const QJsonObject device = deviceOf(station);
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
    // The day the electrode in use is projected to reach its first warning
    // limit, from the retained calibration; unknown while there is none.
    const QString lifeId = QStringLiteral("qev_%1_electrode_warning").arg(id);
    const QJsonObject life{
        {QStringLiteral("name"), QStringLiteral("Electrode warning projected")},
        {QStringLiteral("unique_id"), lifeId},
        {QStringLiteral("default_entity_id"), QStringLiteral("sensor.") + lifeId},
        {QStringLiteral("state_topic"), stationTopic(station, QStringLiteral("calibration"))},
        {QStringLiteral("value_template"),
         QStringLiteral("{{ value_json.life.warn_date if value_json.life is defined and "
                        "value_json.life.warn_date else None }}")},
        {QStringLiteral("device_class"), QStringLiteral("date")},
        {QStringLiteral("availability_topic"), statusTopic(station)},
        {QStringLiteral("payload_available"), QString::fromLatin1(Online)},
        {QStringLiteral("payload_not_available"), QString::fromLatin1(Offline)},
        {QStringLiteral("device"), device},
    };
    out.append({configTopic(lifeId), QJsonDocument(life).toJson(QJsonDocument::Compact)});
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
