// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmengine.h"

#include "core/clock.h"
#include "logging/logformat.h"

#include <QCoreApplication>
#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr std::array<const char *, 6> StateNames{
    "normal",  "active unacknowledged", "active acknowledged", "returned unacknowledged",
    "shelved", "out of service"};
constexpr std::array<const char *, 8> EventNames{
    "raised",    "acknowledged",   "returned",        "shelved",
    "unshelved", "out of service", "back in service", "definition changed"};

bool isHigh(AlarmLimit l)
{
    return l == AlarmLimit::HH || l == AlarmLimit::H;
}

bool inAlarm(AlarmState s)
{
    return s == AlarmState::ActiveUnacknowledged || s == AlarmState::ActiveAcknowledged ||
           s == AlarmState::ReturnedUnacknowledged;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("AlarmEngine", text);
}

QString systemDescription(SystemCondition c, ConditionSubject subject)
{
    switch (c) {
    case SystemCondition::CommFault:
        return tr("%1: no reply").arg(tr(moduleSpec(std::get<Module>(subject)).alarmName));
    case SystemCondition::Stale:
        return tr("%1: stale value")
            .arg(QString::fromUtf8(quantitySpec(std::get<Quantity>(subject)).dashboardName));
    case SystemCondition::LineLost:
        return tr("Serial line lost");
    case SystemCondition::LogStopped:
        return tr("Log writing stopped");
    case SystemCondition::PublishDropping:
        return tr("Publishing queue dropping");
    case SystemCondition::JournalFailed:
        return tr("Alarm journal not written");
    case SystemCondition::CalibrationDue:
        return tr("Calibration due");
    }
    return {};
}

QString seconds(std::chrono::seconds s)
{
    return QString::number(s.count());
}
} // namespace

namespace AlarmNames {
QString stateName(AlarmState state)
{
    return QString::fromLatin1(StateNames[static_cast<std::size_t>(state)]);
}
std::optional<AlarmState> stateFromName(const QString &name)
{
    for (std::size_t i = 0; i < StateNames.size(); ++i) {
        if (name == QLatin1String(StateNames[i]))
            return static_cast<AlarmState>(i);
    }
    return std::nullopt;
}
QString eventName(AlarmEvent event)
{
    return QString::fromLatin1(EventNames[static_cast<std::size_t>(event)]);
}
std::optional<AlarmEvent> eventFromName(const QString &name)
{
    for (std::size_t i = 0; i < EventNames.size(); ++i) {
        if (name == QLatin1String(EventNames[i]))
            return static_cast<AlarmEvent>(i);
    }
    return std::nullopt;
}
} // namespace AlarmNames

QString definitionText(const LimitDefinition &d)
{
    return QStringLiteral("limit=%1 deadband=%2 on-delay=%3 off-delay=%4 priority=%5 latching=%6")
        .arg(LogFormat::numberItem(d.value), LogFormat::numberItem(d.deadband), seconds(d.onDelay),
             seconds(d.offDelay), AlarmNames::priorityName(d.priority),
             d.latching ? QStringLiteral("yes") : QStringLiteral("no"));
}

QString definitionText(const SystemDefinition &d)
{
    return QStringLiteral("enabled=%1 on-delay=%2 priority=%3")
        .arg(d.enabled ? QStringLiteral("yes") : QStringLiteral("no"), seconds(d.onDelay),
             AlarmNames::priorityName(d.priority));
}

AlarmEngine::AlarmEngine(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    rebuildIndex();
    setDefinitions(AlarmDefinitions{}, {}, false);
}

QString AlarmEngine::limitTag(Quantity quantity, AlarmLimit limit)
{
    return QString::fromLatin1(quantitySpec(quantity).alarmKey) + u'_' +
           AlarmNames::limitName(limit).toLower();
}

QString AlarmEngine::systemTag(SystemCondition condition, ConditionSubject subject)
{
    switch (condition) {
    case SystemCondition::CommFault:
        return QStringLiteral("comm_") +
               QString::fromLatin1(moduleSpec(std::get<Module>(subject)).key);
    case SystemCondition::Stale:
        return QStringLiteral("stale_") +
               QString::fromLatin1(quantitySpec(std::get<Quantity>(subject)).topicKey);
    default:
        return AlarmNames::conditionName(condition);
    }
}

QDateTime AlarmEngine::now() const
{
    return m_clock.nowUtc();
}

void AlarmEngine::setDefinitions(const AlarmDefinitions &definitions, const QString &who,
                                 bool asChange)
{
    // The alarms the definitions make, each with its tag; the state of one
    // that was there already goes over.
    std::vector<Alarm> next;
    for (const LimitDefinition &d : definitions.limits) {
        Alarm a;
        a.isLimit = true;
        a.limit = d;
        a.tag = limitTag(d.quantity, d.limit);
        a.description = QString::fromUtf8(quantitySpec(d.quantity).alarmName) + u' ' +
                        AlarmNames::limitName(d.limit);
        next.push_back(a);
    }
    for (const SystemDefinition &s : definitions.system) {
        if (!s.enabled)
            continue;
        const auto add = [&](ConditionSubject subject) {
            Alarm a;
            a.system = s;
            a.subject = subject;
            a.tag = systemTag(s.condition, subject);
            a.description = systemDescription(s.condition, subject);
            next.push_back(a);
        };
        if (s.condition == SystemCondition::CommFault) {
            // The polled modules; the calibration window tells of its own.
            for (const ModuleSpec &m : LineModules) {
                if (m.channel)
                    add(m.module);
            }
        } else if (s.condition == SystemCondition::Stale) {
            // The total's staleness is the flow module's, told by the
            // flow's own.
            for (const QuantitySpec &q : Quantities) {
                if (q.alarmable && !q.alarmOnHourlyRate)
                    add(q.quantity);
            }
        } else {
            add({});
        }
    }

    const QDateTime at = now();
    const auto text = [](const Alarm &a) {
        return a.isLimit ? definitionText(a.limit) : definitionText(a.system);
    };
    std::vector<AlarmTransition> told;
    for (Alarm &a : next) {
        const Alarm *old = find(a.tag);
        if (old) {
            const QString before = text(*old);
            const Alarm defined = a;
            a = *old;
            a.limit = defined.limit;
            a.system = defined.system;
            if (before != text(a))
                told.push_back({at,
                                a.tag,
                                AlarmEvent::DefinitionChanged,
                                a.state,
                                a.state,
                                std::nullopt,
                                limitValue(a),
                                priority(a),
                                who,
                                {},
                                before,
                                text(a)});
        } else {
            a.since = at;
            told.push_back({at,
                            a.tag,
                            AlarmEvent::DefinitionChanged,
                            AlarmState::Normal,
                            AlarmState::Normal,
                            std::nullopt,
                            limitValue(a),
                            priority(a),
                            who,
                            {},
                            {},
                            text(a)});
        }
    }
    for (const Alarm &old : m_alarms) {
        const bool kept =
            std::any_of(next.begin(), next.end(), [&](const Alarm &a) { return a.tag == old.tag; });
        if (!kept)
            told.push_back({at,
                            old.tag,
                            AlarmEvent::DefinitionChanged,
                            old.state,
                            AlarmState::Normal,
                            std::nullopt,
                            limitValue(old),
                            priority(old),
                            who,
                            {},
                            text(old),
                            {}});
    }
    m_alarms = std::move(next);
    m_definitions = definitions;
    rebuildIndex();
    if (asChange) {
        for (const AlarmTransition &t : told)
            emit transition(t);
    }
    // A changed limit judges the last value again.
    for (Alarm &a : m_alarms) {
        if (a.isLimit && m_lastValues[std::size_t(a.limit.quantity)]) {
            a.lastValue = m_lastValues[std::size_t(a.limit.quantity)];
            evaluate(a, at);
        }
    }
    emit changed();
}

void AlarmEngine::rebuildIndex()
{
    for (auto &q : m_limitIndex)
        q.fill(-1);
    for (std::size_t i = 0; i < m_alarms.size(); ++i) {
        const Alarm &a = m_alarms[i];
        if (a.isLimit)
            m_limitIndex[std::size_t(a.limit.quantity)][std::size_t(a.limit.limit)] = int(i);
    }
}

AlarmEngine::Alarm *AlarmEngine::find(const QString &tag)
{
    for (Alarm &a : m_alarms) {
        if (a.tag == tag)
            return &a;
    }
    return nullptr;
}

const AlarmEngine::Alarm *AlarmEngine::find(const QString &tag) const
{
    return const_cast<AlarmEngine *>(this)->find(tag);
}

AlarmPriority AlarmEngine::priority(const Alarm &a) const
{
    return a.isLimit ? a.limit.priority : a.system.priority;
}

std::chrono::seconds AlarmEngine::onDelay(const Alarm &a) const
{
    return a.isLimit ? a.limit.onDelay : a.system.onDelay;
}

std::chrono::seconds AlarmEngine::offDelay(const Alarm &a) const
{
    return a.isLimit ? a.limit.offDelay : 0s;
}

std::optional<double> AlarmEngine::limitValue(const Alarm &a) const
{
    if (a.isLimit)
        return a.limit.value;
    return std::nullopt;
}

std::optional<double> AlarmEngine::HourlyRate::add(double total)
{
    constexpr qint64 Hour = 3600;
    constexpr qint64 Minute = 60;
    if (m_any) {
        ++m_elapsed;
        // Never backwards: a reset loses at most what one reading added.
        if (total < m_lastTotal)
            m_offset += m_lastTotal - total;
    }
    m_any = true;
    m_lastTotal = total;
    const double grown = total + m_offset;
    if (m_samples.empty() || m_elapsed - m_samples.back().first >= Minute)
        m_samples.emplace_back(m_elapsed, grown);
    // The oldest kept is the newest an hour of readings old or more.
    while (m_samples.size() > 1 && m_elapsed - m_samples[1].first >= Hour)
        m_samples.pop_front();
    const auto &[since, then] = m_samples.front();
    if (m_elapsed - since < Hour)
        return std::nullopt;
    return (grown - then) * double(Hour) / double(m_elapsed - since);
}

void AlarmEngine::readingAccepted(Quantity quantity, double value)
{
    const std::size_t q = static_cast<std::size_t>(quantity);
    // The clock only when something may change: asking it is most of what
    // a reading would cost otherwise.
    Moment at(*this);
    if (quantitySpec(quantity).alarmOnHourlyRate) {
        const std::optional<double> rate = m_rates[q].add(value);
        if (!rate)
            return;
        value = *rate;
    }
    m_lastValues[q] = value;
    const auto &sides = m_limitIndex[q];
    if (sides[0] < 0 && sides[1] < 0 && sides[2] < 0 && sides[3] < 0)
        return;
    for (const int i : sides) {
        if (i < 0)
            continue;
        Alarm &a = m_alarms[std::size_t(i)];
        a.lastValue = value;
        evaluate(a, at);
    }
}

void AlarmEngine::evaluate(Alarm &a, const QDateTime &at)
{
    Moment m(at);
    evaluate(a, m);
}

void AlarmEngine::evaluate(Alarm &a, Moment &at)
{
    if (a.isLimit && a.lastValue) {
        const double v = *a.lastValue;
        const LimitDefinition &d = a.limit;
        bool raw;
        // Beyond the limit raises; only back inside by the deadband returns.
        if (isHigh(d.limit))
            raw = a.raw ? v > d.value - d.deadband : v >= d.value;
        else
            raw = a.raw ? v < d.value + d.deadband : v <= d.value;
        if (raw != a.raw) {
            a.raw = raw;
            a.rawSince = at.get();
        }
    }
    if (a.present != a.raw) {
        const auto delay = a.raw ? onDelay(a) : offDelay(a);
        if (a.rawSince.msecsTo(at.get()) >= std::chrono::milliseconds(delay).count()) {
            a.present = a.raw;
            conditionChanged(a, at.get());
        }
    }
}

void AlarmEngine::conditionChanged(Alarm &a, const QDateTime &at)
{
    const bool latching = a.isLimit && a.limit.latching;
    if (a.present) {
        a.value = a.lastValue;
        switch (a.state) {
        case AlarmState::Normal:
        case AlarmState::ReturnedUnacknowledged:
            move(a, AlarmEvent::Raised, AlarmState::ActiveUnacknowledged, at);
            break;
        case AlarmState::ActiveUnacknowledged:
            // A latched alarm whose condition came back is active again: a
            // row of its own, so the journal shows when the condition was
            // there.
            a.latched = false;
            move(a, AlarmEvent::Raised, AlarmState::ActiveUnacknowledged, at);
            break;
        default:
            break; // shelved or out of service: judged again when put back
        }
        return;
    }
    a.value = a.lastValue;
    switch (a.state) {
    case AlarmState::ActiveUnacknowledged:
        if (latching) {
            a.latched = true;
            move(a, AlarmEvent::Returned, AlarmState::ActiveUnacknowledged, at);
        } else {
            move(a, AlarmEvent::Returned, AlarmState::ReturnedUnacknowledged, at);
        }
        break;
    case AlarmState::ActiveAcknowledged:
        // A latching alarm wants an acknowledgement after its return too.
        if (latching) {
            a.latched = true;
            move(a, AlarmEvent::Returned, AlarmState::ActiveUnacknowledged, at);
        } else {
            move(a, AlarmEvent::Returned, AlarmState::Normal, at);
        }
        break;
    default:
        break;
    }
}

void AlarmEngine::move(Alarm &a, AlarmEvent event, AlarmState to, const QDateTime &at,
                       const QString &who, const QString &note)
{
    AlarmTransition t;
    t.at = at;
    t.tag = a.tag;
    t.event = event;
    t.from = a.state;
    t.to = to;
    t.value = a.isLimit ? a.value : std::nullopt;
    t.limit = limitValue(a);
    t.priority = priority(a);
    t.who = who;
    t.note = note;
    // A latched alarm raised again, like one returned, starts anew in the
    // same state.
    if (to != a.state || event == AlarmEvent::Returned || event == AlarmEvent::Raised)
        a.since = at;
    a.state = to;
    if (to == AlarmState::Normal || to == AlarmState::ActiveAcknowledged ||
        to == AlarmState::ReturnedUnacknowledged)
        a.latched = false;
    emit transition(t);
    emit changed();
}

void AlarmEngine::setCondition(SystemCondition condition, ConditionSubject subject, bool present)
{
    Alarm *a = find(systemTag(condition, subject));
    if (!a || a->raw == present)
        return;
    const QDateTime at = now();
    a->raw = present;
    a->rawSince = at;
    evaluate(*a, at);
}

void AlarmEngine::tick()
{
    const QDateTime at = now();
    for (Alarm &a : m_alarms) {
        if (a.state == AlarmState::Shelved && a.shelvedUntil <= at) {
            move(a, AlarmEvent::Unshelved,
                 a.present ? AlarmState::ActiveUnacknowledged : AlarmState::Normal, at, {},
                 tr("shelf ended"));
            a.note.clear();
        }
        if (a.present != a.raw)
            evaluate(a, at);
    }
}

bool AlarmEngine::acknowledge(const QString &tag, const QString &who)
{
    Alarm *a = find(tag);
    if (!a)
        return false;
    const QDateTime at = now();
    switch (a->state) {
    case AlarmState::ActiveUnacknowledged:
        move(*a, AlarmEvent::Acknowledged,
             a->latched ? AlarmState::Normal : AlarmState::ActiveAcknowledged, at, who);
        return true;
    case AlarmState::ReturnedUnacknowledged:
        move(*a, AlarmEvent::Acknowledged, AlarmState::Normal, at, who);
        return true;
    default:
        return false;
    }
}

int AlarmEngine::acknowledgeAll(const QString &who)
{
    int n = 0;
    for (Alarm &a : m_alarms) {
        if (a.state == AlarmState::ActiveUnacknowledged ||
            a.state == AlarmState::ReturnedUnacknowledged)
            n += acknowledge(a.tag, who) ? 1 : 0;
    }
    return n;
}

bool AlarmEngine::shelve(const QString &tag, std::chrono::minutes duration, const QString &note,
                         const QString &who)
{
    Alarm *a = find(tag);
    if (!a || a->state == AlarmState::OutOfService || a->state == AlarmState::Shelved ||
        duration < MinShelf || duration > MaxShelf)
        return false;
    const QDateTime at = now();
    a->shelvedUntil = at.addSecs(std::chrono::seconds(duration).count());
    a->note = note;
    move(*a, AlarmEvent::Shelved, AlarmState::Shelved, at, who, note.isEmpty() ? QString() : note);
    return true;
}

bool AlarmEngine::unshelve(const QString &tag, const QString &who)
{
    Alarm *a = find(tag);
    if (!a || a->state != AlarmState::Shelved)
        return false;
    a->note.clear();
    move(*a, AlarmEvent::Unshelved,
         a->present ? AlarmState::ActiveUnacknowledged : AlarmState::Normal, now(), who);
    return true;
}

bool AlarmEngine::removeFromService(const QString &tag, const QString &note, const QString &who)
{
    Alarm *a = find(tag);
    if (!a || a->state == AlarmState::OutOfService)
        return false;
    a->note = note;
    a->shelvedUntil = {};
    move(*a, AlarmEvent::OutOfService, AlarmState::OutOfService, now(), who, note);
    return true;
}

bool AlarmEngine::returnToService(const QString &tag, const QString &who)
{
    Alarm *a = find(tag);
    if (!a || a->state != AlarmState::OutOfService)
        return false;
    a->note.clear();
    move(*a, AlarmEvent::BackInService,
         a->present ? AlarmState::ActiveUnacknowledged : AlarmState::Normal, now(), who);
    return true;
}

AlarmStatus AlarmEngine::statusOf(const Alarm &a) const
{
    AlarmStatus s;
    s.tag = a.tag;
    s.description = a.description;
    if (a.isLimit)
        s.quantity = a.limit.quantity;
    s.state = a.state;
    s.conditionPresent = a.present;
    s.latched = a.latched;
    s.since = a.since;
    s.value = a.value;
    s.limit = limitValue(a);
    s.priority = priority(a);
    s.shelvedUntil = a.shelvedUntil;
    s.note = a.note;
    return s;
}

QList<AlarmStatus> AlarmEngine::alarms() const
{
    QList<AlarmStatus> all;
    all.reserve(qsizetype(m_alarms.size()));
    for (const Alarm &a : m_alarms)
        all.append(statusOf(a));
    return all;
}

QList<AlarmStatus> AlarmEngine::activeSet() const
{
    QList<AlarmStatus> set;
    for (const Alarm &a : m_alarms) {
        if (a.state != AlarmState::Normal)
            set.append(statusOf(a));
    }
    return set;
}

std::optional<AlarmStatus> AlarmEngine::status(const QString &tag) const
{
    if (const Alarm *a = find(tag))
        return statusOf(*a);
    return std::nullopt;
}

std::optional<AlarmPriority> AlarmEngine::quantityAlarm(Quantity quantity) const
{
    std::optional<AlarmPriority> highest;
    for (const int i : m_limitIndex[std::size_t(quantity)]) {
        if (i < 0)
            continue;
        const Alarm &a = m_alarms[std::size_t(i)];
        if (inAlarm(a.state) && (!highest || a.limit.priority < *highest))
            highest = a.limit.priority;
    }
    return highest;
}

bool AlarmEngine::anyUnacknowledged() const
{
    return std::any_of(m_alarms.begin(), m_alarms.end(), [](const Alarm &a) {
        return a.state == AlarmState::ActiveUnacknowledged ||
               a.state == AlarmState::ReturnedUnacknowledged;
    });
}

QList<HeldAlarm> AlarmEngine::held() const
{
    QList<HeldAlarm> list;
    for (const Alarm &a : m_alarms) {
        if (a.state == AlarmState::Shelved || a.state == AlarmState::OutOfService)
            list.append({a.tag, a.state, a.shelvedUntil, a.note});
    }
    return list;
}

void AlarmEngine::restoreHeld(const QList<HeldAlarm> &held)
{
    // What was set aside before the restart is so again without a new row:
    // nobody did anything. Only a shelf that ran out meanwhile is a change.
    const QDateTime at = now();
    for (const HeldAlarm &h : held) {
        Alarm *a = find(h.tag);
        if (!a || a->state == h.state)
            continue;
        if (h.state == AlarmState::OutOfService) {
            a->state = AlarmState::OutOfService;
            a->note = h.note;
            a->since = at;
        } else if (h.state == AlarmState::Shelved && h.until.isValid() && h.until > at) {
            a->state = AlarmState::Shelved;
            a->note = h.note;
            a->shelvedUntil = h.until.toUTC();
            a->since = at;
        } else if (h.state == AlarmState::Shelved) {
            AlarmTransition t;
            t.at = at;
            t.tag = a->tag;
            t.event = AlarmEvent::Unshelved;
            t.from = AlarmState::Shelved;
            t.to = a->state;
            t.limit = limitValue(*a);
            t.priority = priority(*a);
            t.note = tr("shelf ended");
            emit transition(t);
        }
    }
    emit changed();
}
