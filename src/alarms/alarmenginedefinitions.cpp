// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms a set of definitions makes, their tags and descriptions, and
// what putting them in force changed.
#include "alarmengine.h"

#include "core/clock.h"
#include "frozensensors.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
// Looks texts up in the context of AlarmEngine's own tr(), so the free functions here and the
// class share one set of translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("AlarmEngine", text);
}

// The condition decides which alternative of the subject is read: a Module for CommFault, a
// Quantity for Stale and Frozen. A pair that does not match makes std::get throw.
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
    case SystemCondition::Frozen:
        return tr("%1: value not moving")
            .arg(QString::fromUtf8(quantitySpec(std::get<Quantity>(subject)).dashboardName));
    }
    return {};
}
} // namespace

// The tag is the alarm's identity: setDefinitions carries state over by it and restoreHeld finds
// held alarms by it. Changing its form would make every known alarm look new.
QString AlarmEngine::limitTag(Quantity quantity, AlarmLimit limit)
{
    return QString::fromLatin1(quantitySpec(quantity).alarmKey) + u'_' +
           AlarmNames::limitName(limit).toLower();
}

// The prefix keeps the stale and the frozen alarm of one quantity apart, as both end in the same
// topicKey.
QString AlarmEngine::systemTag(SystemCondition condition, ConditionSubject subject)
{
    switch (condition) {
    case SystemCondition::CommFault:
        return QStringLiteral("comm_") +
               QString::fromLatin1(moduleSpec(std::get<Module>(subject)).key);
    case SystemCondition::Stale:
        return QStringLiteral("stale_") +
               QString::fromLatin1(quantitySpec(std::get<Quantity>(subject)).topicKey);
    case SystemCondition::Frozen:
        return QStringLiteral("frozen_") +
               QString::fromLatin1(quantitySpec(std::get<Quantity>(subject)).topicKey);
    // These conditions make one alarm each, so the name alone is unique and the subject is not
    // read.
    default:
        return AlarmNames::conditionName(condition);
    }
}

// Builds the new list beside the old one, carries state over by tag, swaps the lists and only then
// emits. An alarm no longer defined goes, together with its state. With asChange false the
// definition changes are not told, but the limits are still judged again and changed() is still
// emitted.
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
        // A condition switched off makes no alarm, so one that was there counts as removed further
        // down.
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
        } else if (s.condition == SystemCondition::Frozen) {
            for (const QuantitySpec &q : Quantities) {
                // A quantity without a floor above zero gets no frozen alarm.
                if (frozenFloor(q.quantity) > 0)
                    add(q.quantity);
            }
        } else {
            // The subject is only a filler here: neither systemTag nor systemDescription reads it
            // for the remaining conditions.
            add({});
        }
    }

    // Taken once, so that all changes of one call carry the same time and the limits are judged at
    // that time too.
    const Instant now = instant();
    const QDateTime &at = now.wall;
    const auto text = [](const Alarm &a) {
        return a.isLimit ? definitionText(a.limit) : definitionText(a.system);
    };
    std::vector<AlarmTransition> told;
    for (Alarm &a : next) {
        // Needs the old list still in m_alarms, which is why the swap waits until both loops are
        // done.
        const Alarm *old = find(a.tag);
        if (old) {
            const QString before = text(*old);
            const Alarm defined = a;
            // Takes over the whole old alarm, then puts the new definition back. A field added to
            // Alarm is thus kept by itself, but one that follows from the definition must be set
            // again here.
            a = *old;
            a.limit = defined.limit;
            a.system = defined.system;
            // Compared as text, so a definition put in force again unchanged tells nothing. The
            // state is the same on both sides; limit and priority are the new ones.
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
            // An empty old text marks an added alarm, as an empty new text marks a removed one
            // below.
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
    // A removed alarm is told as going to Normal from whatever state it had; for an active one,
    // that move lets alarmIntervals end its interval.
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
    // The index holds positions in m_alarms, so it is rebuilt before anything is emitted or
    // judged. A slot called directly then already sees the new alarms.
    m_alarms = std::move(next);
    m_definitions = definitions;
    rebuildIndex();
    // Told before the limits are judged, so a definition's change comes ahead of any transition it
    // causes.
    if (asChange) {
        for (const AlarmTransition &t : told)
            emit transition(t);
    }
    // A changed limit judges the last value again.
    for (Alarm &a : m_alarms) {
        // A quantity without a reading so far is left alone.
        if (a.isLimit && m_lastValues[std::size_t(a.limit.quantity)]) {
            a.lastValue = m_lastValues[std::size_t(a.limit.quantity)];
            evaluate(a, now);
        }
    }
    emit changed();
}

// Must run whenever m_alarms is replaced, or the positions point at other alarms or past the end.
void AlarmEngine::rebuildIndex()
{
    // -1 stands for a limit without an alarm; quantityAlarm skips it.
    for (auto &q : m_limitIndex)
        q.fill(-1);
    for (std::size_t i = 0; i < m_alarms.size(); ++i) {
        const Alarm &a = m_alarms[i];
        if (a.isLimit)
            m_limitIndex[std::size_t(a.limit.quantity)][std::size_t(a.limit.limit)] = int(i);
    }
}
