// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The alarm engine's tests: limits, definitions, and steps of readings run
// through an engine on a fake clock, the transitions they bring recorded.
#include "alarms/alarmdefinitions.h"
#include "alarms/alarmengine.h"
#include "fakeclock.h"

#include <QStringList>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(LimitDefinition)
Q_DECLARE_METATYPE(AlarmDefinitions)

inline const QDateTime Start = QDateTime(QDate(2027, 1, 2), QTime(3, 0, 0), Qt::UTC);

inline LimitDefinition limit(AlarmLimit side, double value, double deadband = 0,
                             std::chrono::seconds on = 0s, std::chrono::seconds off = 0s,
                             bool latching = false, Quantity q = Quantity::Ph)
{
    LimitDefinition d;
    d.quantity = q;
    d.limit = side;
    d.value = value;
    d.deadband = deadband;
    d.onDelay = on;
    d.offDelay = off;
    d.priority = AlarmPriority::High;
    d.latching = latching;
    return d;
}

inline AlarmDefinitions only(QList<LimitDefinition> limits)
{
    AlarmDefinitions defs;
    defs.limits = std::move(limits);
    return defs;
}

// Records each transition as "<seconds from start> <tag> <event> > <state>".
struct Recorder
{
    explicit Recorder(AlarmEngine &engine)
    {
        QObject::connect(&engine, &AlarmEngine::transition, [this](const AlarmTransition &t) {
            if (t.event == AlarmEvent::DefinitionChanged)
                return;
            seen << QStringLiteral("%1 %2 %3 > %4")
                        .arg(Start.secsTo(t.at))
                        .arg(t.tag, AlarmNames::eventName(t.event), AlarmNames::stateName(t.to));
            all << t;
        });
    }
    QStringList seen;
    QList<AlarmTransition> all;
};

// Runs "<seconds> <value>", "<seconds> tick", "<seconds> ack <tag>",
// "<seconds> shelve <tag> <minutes>" and "<seconds> wall <seconds>" (the
// wall clock set by that much) steps, separated by semicolons, through the
// engine. The step's seconds are the time that passed since the start; the
// wall clock reads that plus what it was set by.
inline void run(AlarmEngine &engine, FakeClock &clock, const QString &steps,
                Quantity quantity = Quantity::Ph)
{
    for (const QString &step : steps.split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = step.simplified().split(u' ');
        clock.current = Start.addSecs(words[0].toInt()).addMSecs(clock.wallStep().count());
        if (words[1] == QLatin1String("tick"))
            engine.tick();
        else if (words[1] == QLatin1String("ack"))
            QVERIFY2(engine.acknowledge(words[2], QStringLiteral("op")), qPrintable(step));
        else if (words[1] == QLatin1String("shelve"))
            QVERIFY2(engine.shelve(words[2], std::chrono::minutes(words[3].toInt()), {},
                                   QStringLiteral("op")),
                     qPrintable(step));
        else if (words[1] == QLatin1String("wall"))
            clock.stepWall(std::chrono::seconds(words[2].toInt()));
        else
            engine.readingAccepted(quantity, words[1].toDouble());
    }
}

// Readings of a total every step seconds from one time to another (both
// included), growing at litresPerHour from litres, as run() takes them.
inline QString total(int from, int to, int step, double litres, double litresPerHour)
{
    QStringList steps;
    for (int s = from; s <= to; s += step)
        steps << QStringLiteral("%1 %2").arg(s).arg(litres + litresPerHour * (s - from) / 3600, 0,
                                                    'f', 2);
    return steps.join(QStringLiteral("; ")) + u';';
}

// The transitions the steps of a table's row bring, readings of the quantity.
inline QStringList transitionsOf(const AlarmDefinitions &definitions, const QString &steps,
                                 Quantity quantity)
{
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setDefinitions(definitions);
    Recorder rec(engine);
    run(engine, clock, steps, quantity);
    return rec.seen;
}
