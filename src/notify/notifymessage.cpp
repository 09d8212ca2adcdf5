// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifymessage.h"

#include "core/utctime.h"

#include <QStringList>

namespace NotifyTexts {

QString priorityName(NotifyPriority priority)
{
    switch (priority) {
    case NotifyPriority::High:
        return QStringLiteral("high");
    case NotifyPriority::Medium:
        return QStringLiteral("medium");
    case NotifyPriority::Low:
        return QStringLiteral("low");
    }
    return {};
}

std::optional<NotifyPriority> priorityFromName(const QString &name)
{
    for (NotifyPriority p : {NotifyPriority::High, NotifyPriority::Medium, NotifyPriority::Low})
        if (name.trimmed().compare(priorityName(p), Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

QString number(double value)
{
    // Six significant digits say what the read-outs say; a message read
    // abroad still has a decimal point.
    return QString::number(value, 'g', 6);
}

namespace {

QString comparison(const NotifyEvent &e)
{
    if (!e.value)
        return {};
    if (!e.limit)
        return number(*e.value);
    return QStringLiteral("%1 %2 %3")
        .arg(number(*e.value), *e.value >= *e.limit ? QStringLiteral(">") : QStringLiteral("<"),
             number(*e.limit));
}

QString minutesText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
}

QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(u' ');
}

QString localAndUtc(const QDateTime &at)
{
    return QStringLiteral("%1 (%2)").arg(
        at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")),
        utcText(at, UtcForm::Seconds));
}

} // namespace

QString subject(const QString &station, const NotifyEvent &e)
{
    const QString what = e.description.isEmpty() ? e.tag : e.description;
    switch (e.kind) {
    case NotifyKind::AlarmRaised:
        return joined({station, priorityName(e.priority).toUpper(), what, comparison(e),
                       e.chattering ? QStringLiteral("(chattering)") : QString()});
    case NotifyKind::AlarmEscalated:
        return joined({station, QStringLiteral("UNACKNOWLEDGED"), e.note,
                       priorityName(e.priority).toUpper(), what, comparison(e)});
    case NotifyKind::AlarmAcknowledged:
        return joined({station, QStringLiteral("acknowledged"), what,
                       e.who.isEmpty() ? QString() : QStringLiteral("by ") + e.who});
    case NotifyKind::AlarmReturned:
        return joined({station, QStringLiteral("normal again"), what,
                       e.value ? number(*e.value) : QString()});
    case NotifyKind::LineLost:
        return joined({station, QStringLiteral("line to the instrument lost")});
    case NotifyKind::LineBack:
        return joined({station, QStringLiteral("line to the instrument back")});
    case NotifyKind::CalibrationDue:
        return joined({station, QStringLiteral("pH calibration due")});
    case NotifyKind::Test:
        return joined({station, QStringLiteral("test message")});
    case NotifyKind::Report:
        return e.note.isEmpty() ? joined({station, QStringLiteral("report")}) : e.note;
    }
    return station;
}

QString body(const QString &station, const NotifyEvent &e)
{
    QStringList lines;
    lines << subject(station, e) << QString();
    lines << QStringLiteral("Station: %1").arg(station);
    if (!e.tag.isEmpty())
        lines << QStringLiteral("Alarm: %1 (%2)").arg(e.tag, e.description);
    if (!e.state.isEmpty())
        lines << QStringLiteral("State: %1").arg(e.state);
    if (e.value)
        lines << QStringLiteral("Value: %1").arg(number(*e.value));
    if (e.limit)
        lines << QStringLiteral("Limit: %1").arg(number(*e.limit));
    if (!e.tag.isEmpty())
        lines << QStringLiteral("Priority: %1").arg(priorityName(e.priority));
    if (e.kind == NotifyKind::AlarmAcknowledged && !e.who.isEmpty())
        lines << QStringLiteral("Acknowledged by: %1").arg(e.who);
    if (e.at.isValid())
        lines << QStringLiteral("Time: %1").arg(localAndUtc(e.at));
    if (e.since.isValid() && e.at.isValid()) {
        const qint64 s = qMax<qint64>(0, e.since.secsTo(e.at));
        const QString label = e.kind == NotifyKind::LineBack || e.kind == NotifyKind::LineLost
                                  ? QStringLiteral("Line lost for")
                                  : QStringLiteral("In alarm for");
        lines
            << QStringLiteral("%1: %2 (since %3)").arg(label, minutesText(s), localAndUtc(e.since));
    }
    if (e.chattering)
        lines << QStringLiteral("Chattering: raised again and again; told once while it lasts.");
    if (e.kind == NotifyKind::AlarmEscalated)
        lines << QStringLiteral("Nobody has acknowledged it for %1; you are next on the list.")
                     .arg(e.note);
    if (e.kind == NotifyKind::Test)
        lines << QStringLiteral("This message tests the station's notifications; nothing is "
                                "wrong.");
    return lines.join(u'\n') + u'\n';
}

} // namespace NotifyTexts
