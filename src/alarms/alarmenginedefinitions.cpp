// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms a set of definitions makes, their tags and descriptions, and
// what putting them in force changed.
#include "alarmengine.h"

#include "core/clock.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("AlarmEngine", text);
}

QString systemDescription(SystemCondition c, int index)
{
    switch (c) {
    case SystemCondition::CommFault: {
        static const std::array<const char *, AlarmModuleCount> modules{
            "Flow module", "pH module", "Thermistor 1 module", "Thermistor 2 module",
            "Thermistor 3 module"};
        return tr("%1: no reply").arg(tr(modules[static_cast<std::size_t>(index)]));
    }
    case SystemCondition::Stale:
        return tr("%1: stale value")
            .arg(QString::fromUtf8(quantitySpec(static_cast<Quantity>(index)).dashboardName));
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
} // namespace

QString AlarmEngine::limitTag(Quantity quantity, AlarmLimit limit)
{
    return QString::fromLatin1(quantitySpec(quantity).alarmKey) + u'_' +
           AlarmNames::limitName(limit).toLower();
}

QString AlarmEngine::systemTag(SystemCondition condition, int index)
{
    switch (condition) {
    case SystemCondition::CommFault:
        return QStringLiteral("comm_") + AlarmNames::moduleName(static_cast<AlarmModule>(index));
    case SystemCondition::Stale:
        return QStringLiteral("stale_") +
               QString::fromLatin1(quantitySpec(static_cast<Quantity>(index)).topicKey);
    default:
        return AlarmNames::conditionName(condition);
    }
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
        const auto add = [&](int index) {
            Alarm a;
            a.system = s;
            a.index = index;
            a.tag = systemTag(s.condition, index);
            a.description = systemDescription(s.condition, index);
            next.push_back(a);
        };
        if (s.condition == SystemCondition::CommFault) {
            for (int m = 0; m < AlarmModuleCount; ++m)
                add(m);
        } else if (s.condition == SystemCondition::Stale) {
            // The total's staleness is the flow module's, told by the
            // flow's own.
            for (const QuantitySpec &q : Quantities) {
                if (q.alarmable && !q.alarmOnHourlyRate)
                    add(int(q.quantity));
            }
        } else {
            add(0);
        }
    }

    const Instant now = instant();
    const QDateTime &at = now.wall;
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
            evaluate(a, now);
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
