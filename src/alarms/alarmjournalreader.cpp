// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmjournalreader.h"

#include "alarmjournal.h"
#include "core/fileonly.h"
#include "core/utctime.h"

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
    t.at = fromUtcText(items[0].text);
    const auto event = AlarmNames::eventFromName(items[2].text);
    const auto from = AlarmNames::stateFromName(items[3].text);
    const auto to = AlarmNames::stateFromName(items[4].text);
    const auto value = numberOf(items[5]);
    const auto limit = numberOf(items[6]);
    const auto priority = AlarmNames::priorityFromName(items[7].text);
    if (!t.at.isValid() || items[1].text.isEmpty() || !event || !from || !to || !value || !limit ||
        !priority)
        return std::nullopt;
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

bool stateInAlarm(AlarmState s)
{
    return s == AlarmState::ActiveUnacknowledged || s == AlarmState::ActiveAcknowledged;
}

constexpr qint64 MaxLineBytes = 64 * 1024; // a row is a few hundred bytes

struct Line
{
    QByteArray bytes;     // with its line end
    bool tooLong = false; // longer than MaxLineBytes: skipped to its end
    bool failed = false;  // the file could not be read on
};

Line nextLine(QFile &f)
{
    // readLine gives one byte less than it is allowed.
    Line line{f.readLine(MaxLineBytes + 1)};
    if (line.bytes.isEmpty() && !f.atEnd()) {
        line.failed = true;
        return line;
    }
    // Cut short with more to come: the line goes on past the limit.
    if (line.bytes.endsWith('\n') || f.atEnd())
        return line;
    line.tooLong = true;
    while (!f.atEnd()) {
        const QByteArray more = f.readLine(MaxLineBytes + 1);
        if (more.isEmpty()) {
            line.failed = !f.atEnd();
            break;
        }
        if (more.endsWith('\n'))
            break;
    }
    return line;
}

} // namespace

AlarmJournalContents readAlarmJournals(const QStringList &files, const std::atomic<bool> *cancel)
{
    AlarmJournalContents out;
    const QByteArray header = AlarmJournal::header().trimmed();
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    QSet<QByteArray> seen;
    QList<QList<AlarmTransition>> perFile;
    for (const QString &name : files) {
        if (out.readFiles.contains(name))
            continue;
        QFile f(name);
        QString reason;
        if (!openFileOnly(f, reason)) {
            out.failures << tr("%1: %2").arg(name, reason);
            continue;
        }
        const Line first = nextLine(f);
        if (first.failed) {
            out.failures << tr("%1: %2").arg(name, f.errorString());
            continue;
        }
        if (first.tooLong || first.bytes.trimmed() != header) {
            out.failures << tr("%1: this is no alarm journal.").arg(name);
            continue;
        }
        out.readFiles << name;
        QList<AlarmTransition> rows;
        while (!f.atEnd()) {
            if (cancelled())
                return out;
            const Line line = nextLine(f);
            if (line.failed) {
                // What was read stands; the rest of the file is not there.
                out.failures << tr("%1: %2").arg(name, f.errorString());
                break;
            }
            if (!line.tooLong && line.bytes.trimmed().isEmpty())
                continue;
            const auto items = line.tooLong ? std::nullopt : splitLine(line.bytes);
            const auto t = items ? rowOf(*items) : std::nullopt;
            // A row without its line end was torn by a writer killed in it.
            if (!t || !line.bytes.endsWith('\n')) {
                ++out.damagedLines;
                continue;
            }
            const QByteArray key = line.bytes.trimmed();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            rows.append(*t);
            ++out.rows;
        }
        perFile.append(rows);
    }
    // The files merged by time, each in its own order: the head that comes
    // first goes next.
    std::vector<qsizetype> next(std::size_t(perFile.size()), 0);
    out.transitions.reserve(qsizetype(out.rows));
    for (;;) {
        qsizetype pick = -1;
        for (qsizetype i = 0; i < perFile.size(); ++i) {
            const qsizetype at = next[std::size_t(i)];
            if (at < perFile[i].size() &&
                (pick < 0 || perFile[i][at].at < perFile[pick][next[std::size_t(pick)]].at))
                pick = i;
        }
        if (pick < 0)
            break;
        out.transitions.append(perFile[pick][next[std::size_t(pick)]++]);
    }
    return out;
}

QList<AlarmInterval> alarmIntervals(const QList<AlarmTransition> &transitions, double begin,
                                    double end)
{
    QList<AlarmInterval> out;
    const auto seconds = [](const QDateTime &at) {
        return double(at.toMSecsSinceEpoch()) / 1000.0;
    };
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
        // A clock set back meanwhile: the end is no earlier than the start.
        o.interval.to = std::max(at, o.interval.from);
        o.interval.open = !returned;
        out.append(o.interval);
    };
    const auto start = [&](const AlarmTransition &t, double from, bool continued) {
        Open o;
        o.interval.tag = t.tag;
        o.interval.priority = t.priority;
        o.interval.from = from;
        o.interval.continued = continued;
        if (!continued)
            o.interval.value = t.value;
        o.interval.limit = t.limit;
        o.last = from;
        return open.insert(t.tag, o);
    };
    for (const AlarmTransition &t : transitions) {
        const double at = seconds(t.at);
        auto it = open.find(t.tag);
        // In alarm already at the journal's first word on it: raised in a
        // journal not read.
        // (An acknowledgement to normal from active is a latched alarm's,
        // whose condition had gone.)
        if (!known.contains(t.tag)) {
            known.insert(t.tag);
            const bool latchedAck =
                t.event == AlarmEvent::Acknowledged && t.to == AlarmState::Normal;
            if (stateInAlarm(t.from) && t.event != AlarmEvent::Raised && !latchedAck)
                it = start(t, begin, true);
        }
        // What starts an interval: a raise (a latched alarm's condition
        // coming back included), or a return from a shelf or from out of
        // service with the condition there. What ends one: the return, or
        // any move out of the active states.
        const bool starts =
            t.event == AlarmEvent::Raised ||
            ((t.event == AlarmEvent::Unshelved || t.event == AlarmEvent::BackInService) &&
             stateInAlarm(t.to));
        const bool ends = t.event == AlarmEvent::Returned || !stateInAlarm(t.to);
        if (it != open.end()) {
            if (!stateInAlarm(t.from)) {
                // The program stopped with it in alarm and started afresh:
                // its return is not recorded, so it is drawn in alarm until
                // the journal speaks of it again.
                close(*it, at, false);
                open.erase(it);
            } else if (ends) {
                close(*it, at, true);
                open.erase(it);
                continue;
            } else {
                it->last = at;
                continue;
            }
        }
        if (starts && !ends)
            start(t, at, false);
    }
    for (Open &o : open)
        close(o, std::max(end, o.last), false);
    std::stable_sort(out.begin(), out.end(), [](const AlarmInterval &a, const AlarmInterval &b) {
        return a.from < b.from;
    });
    return out;
}
