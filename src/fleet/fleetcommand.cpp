// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetcommand.h"

#include "core/loginname.h"
#include "core/utctime.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

// Builds the commands sent to a station and reads back its answers. make() fixes the identity and
// time of a command, the caller adds note and minutes where they apply, and topic() and json()
// then give what is published. The request id written by json() is the one parse() demands in an
// answer, which lets the two be paired.
FleetCommand FleetCommand::make(const QString &station, const QString &action, const QString &tag)
{
    FleetCommand c;
    c.station = station;
    c.action = action;
    c.tag = tag;
    c.login = loginName();
    c.host = QHostInfo::localHostName();
    c.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.sent = QDateTime::currentDateTimeUtc();
    return c;
}

// Station "north" and user "desk" give "qev/north/command/from/desk". Both are filled in by one
// arg() call, so a "%2" inside the station name is left as it is.
QString FleetCommand::topic(const QString &brokerUser) const
{
    return QStringLiteral("qev/%1/command/from/%2").arg(station, brokerUser);
}

QByteArray FleetCommand::json() const
{
    QJsonObject o{{QStringLiteral("action"), action},
                  {QStringLiteral("login"), login},
                  {QStringLiteral("host"), host},
                  {QStringLiteral("request_id"), requestId},
                  {QStringLiteral("sent"), utcText(sent)}};
    if (action != QLatin1String("acknowledge_all"))
        o.insert(QStringLiteral("tag"), tag);
    // A shelve carries its note even when empty; other actions leave an empty note out.
    if (action == QLatin1String("shelve")) {
        o.insert(QStringLiteral("minutes"), minutes);
        o.insert(QStringLiteral("note"), note);
    } else if (!note.isEmpty()) {
        o.insert(QStringLiteral("note"), note);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<FleetCommandResult> FleetCommandResult::parse(const QString &station,
                                                            const QByteArray &payload)
{
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QString result = o.value(QStringLiteral("result")).toString();
    const QString id = o.value(QStringLiteral("request_id")).toString();
    // Without an id the answer could not be paired with a command, and a result other than these
    // two exact words is not taken as a refusal.
    if (id.isEmpty() || (result != QLatin1String("accepted") && result != QLatin1String("refused")))
        return std::nullopt;
    // The station comes from the caller, not from the body. The remaining fields may be missing:
    // the texts are then empty and the time invalid, and the result still counts.
    return FleetCommandResult{.station = station,
                              .requestId = id,
                              .action = o.value(QStringLiteral("action")).toString(),
                              .tag = o.value(QStringLiteral("tag")).toString(),
                              .accepted = result == QLatin1String("accepted"),
                              .reason = o.value(QStringLiteral("reason")).toString(),
                              .at = fromUtcText(o.value(QStringLiteral("at")).toString())};
}
