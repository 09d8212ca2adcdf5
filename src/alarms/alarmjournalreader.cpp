// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmjournalreader.h"

#include "alarmjournal.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AlarmJournal", text);
}

struct Item
{
    QString text;
    bool quoted = false;
};

// A line's items; nullopt when a quote is left open or stray text follows
// a closing quote.
std::optional<QList<Item>> splitLine(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    QList<Item> items;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        Item item;
        if (i < n && line[i] == '"') {
            item.quoted = true;
            QByteArray bytes;
            ++i;
            while (true) {
                if (i >= n)
                    return std::nullopt;
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        bytes += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                bytes += line[i++];
            }
            if (i < n && line[i] != ',')
                return std::nullopt;
            item.text = QString::fromUtf8(bytes);
        } else {
            const qsizetype comma = line.indexOf(',', i);
            const qsizetype stop = comma < 0 ? n : comma;
            item.text = QString::fromUtf8(line.sliced(i, stop - i));
            i = stop;
        }
        items.append(item);
        if (i >= n)
            break;
        ++i; // the comma
    }
    return items;
}

std::optional<std::optional<double>> numberOf(const Item &item)
{
    if (item.text.isEmpty())
        return std::optional<double>();
    bool ok = false;
    // Written with a period whatever the locale.
    const double v = QLocale::c().toDouble(item.text, &ok);
    if (!ok || item.quoted || !std::isfinite(v))
        return std::nullopt;
    return std::optional<double>(v);
}

std::optional<AlarmTransition> rowOf(const QList<Item> &items)
{
    if (items.size() != AlarmJournal::columns().size())
        return std::nullopt;
    AlarmTransition t;
    t.at = QDateTime::fromString(items[0].text, Qt::ISODateWithMs);
    const auto event = AlarmNames::eventFromName(items[2].text);
    const auto from = AlarmNames::stateFromName(items[3].text);
    const auto to = AlarmNames::stateFromName(items[4].text);
    const auto value = numberOf(items[5]);
    const auto limit = numberOf(items[6]);
    const auto priority = AlarmNames::priorityFromName(items[7].text);
    if (!t.at.isValid() || items[1].text.isEmpty() || !event || !from || !to || !value ||
        !limit || !priority)
        return std::nullopt;
    t.at = t.at.toUTC();
    t.tag = items[1].text;
    t.event = *event;
    t.from = *from;
    t.to = *to;
    t.value = *value;
    t.limit = *limit;
    t.priority = *priority;
    t.who = items[8].text;
    t.note = items[9].text;
    t.oldDefinition = items[10].text;
    t.newDefinition = items[11].text;
    return t;
}

bool inAlarm(const AlarmTransition &t)
{
    // A latching alarm's return leaves it active unacknowledged: its
    // condition has gone all the same.
    return (t.to == AlarmState::ActiveUnacknowledged || t.to == AlarmState::ActiveAcknowledged) &&
           t.event != AlarmEvent::Returned;
}

bool stateInAlarm(AlarmState s)
{
    return s == AlarmState::ActiveUnacknowledged || s == AlarmState::ActiveAcknowledged;
}

} // namespace

AlarmJournalContents readAlarmJournals(const QStringList &files)
{
    AlarmJournalContents out;
    const QByteArray header = AlarmJournal::header();
    QSet<QString> seen;
    for (const QString &name : files) {
        if (out.readFiles.contains(name))
            continue;
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            out.failures << tr("%1: %2").arg(name, f.errorString());
            continue;
        }
        const QByteArray first = f.readLine();
        if (first.trimmed() != header.trimmed()) {
            out.failures << tr("%1: this is no alarm journal.").arg(name);
            continue;
        }
        out.readFiles << name;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            if (line.trimmed().isEmpty())
                continue;
            const auto items = splitLine(line);
            const auto t = items ? rowOf(*items) : std::nullopt;
            if (!t || !line.endsWith('\n')) {
                ++out.damagedLines;
                continue;
            }
            // A file given twice, or copied aside and given again.
            const QString key = QString::fromUtf8(line.trimmed());
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out.transitions.append(*t);
            ++out.rows;
        }
    }
    // Millisecond times keep one cycle's transitions in their order; the
    // sort keeps the file order of equal times.
    std::stable_sort(out.transitions.begin(), out.transitions.end(),
                     [](const AlarmTransition &a, const AlarmTransition &b) { return a.at < b.at; });
    return out;
}

QList<AlarmInterval> alarmIntervals(const QList<AlarmTransition> &transitions, double begin,
                                    double end)
{
    QList<AlarmInterval> out;
    const auto seconds = [](const QDateTime &at) { return double(at.toMSecsSinceEpoch()) / 1000.0; };
    if (!transitions.isEmpty())
        begin = std::min(begin, seconds(transitions.first().at));
    QSet<QString> known; // tags the journal has spoken of
    struct Open
    {
        AlarmInterval interval;
        double last = 0; // the time of the alarm's latest transition
    };
    QHash<QString, Open> open;
    const auto close = [&](Open &o, double at, bool returned) {
        o.interval.to = at;
        o.interval.open = !returned;
        out.append(o.interval);
    };
    for (const AlarmTransition &t : transitions) {
        const double at = seconds(t.at);
        auto it = open.find(t.tag);
        if (!known.contains(t.tag)) {
            known.insert(t.tag);
            if (stateInAlarm(t.from) && t.event != AlarmEvent::Raised) {
                Open o;
                o.interval.tag = t.tag;
                o.interval.priority = t.priority;
                o.interval.from = begin;
                o.interval.continued = true;
                o.interval.limit = t.limit;
                it = open.insert(t.tag, o);
            }
        }
        if (it != open.end()) {
            if (!stateInAlarm(t.from)) {
                // The program stopped with it in alarm and started afresh:
                // its return is not recorded, so it is drawn in alarm until
                // the journal speaks of it again.
                close(*it, at, false);
                open.erase(it);
                it = open.end();
            } else if (!inAlarm(t)) {
                close(*it, at, true);
                open.erase(it);
                continue;
            } else {
                it->last = at;
                it->interval.priority = t.priority;
                continue;
            }
        }
        if (inAlarm(t)) {
            Open o;
            o.interval.tag = t.tag;
            o.interval.priority = t.priority;
            o.interval.from = at;
            o.interval.value = t.value;
            o.interval.limit = t.limit;
            o.last = at;
            open.insert(t.tag, o);
        }
    }
    for (Open &o : open)
        close(o, std::max(end, o.last), false);
    std::stable_sort(out.begin(), out.end(), [](const AlarmInterval &a, const AlarmInterval &b) {
        return a.from < b.from;
    });
    return out;
}
