// SPDX-License-Identifier: GPL-3.0-or-later
// The definitions an operator may and may not put in force, and what putting
// them in force does to the alarms they keep, add and take away.
#include "alarms/alarmdefinitions.h"
#include "alarms/alarmengine.h"
#include "alarmsteps.h"
#include "fakeclock.h"
#include "testlocale.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Checks the alarm definitions from two sides. One test feeds an engine a value, then swaps its
// definitions twice and reads the transitions it emits and the states it keeps. The other is table
// driven: each data row gives a list of limits and the exact faults that validate() must return
// for it, as text. Both build their definitions with the limit() and only() helpers, and the
// engine runs on a fake clock, so no real time has to pass.
class TestAlarmDefinitions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void definitionChangeKeepsOrResetsState();
    void rejectedDefinitions_data();
    void rejectedDefinitions();
};

void TestAlarmDefinitions::definitionChangeKeepsOrResetsState()
{
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setDefinitions(only({limit(AlarmLimit::H, 8.5), limit(AlarmLimit::L, 6.0)}));
    QList<AlarmTransition> changes;
    // The engine also emits raised and returned transitions here. Just the definition changes are
    // kept, so the counts and indexes below refer to them alone.
    connect(&engine, &AlarmEngine::transition, this, [&](const AlarmTransition &t) {
        if (t.event == AlarmEvent::DefinitionChanged)
            changes << t;
    });
    // 8.7 is above H at 8.5, so ph_h is active and unacknowledged before the definitions are
    // changed.
    run(engine, clock, QStringLiteral("0 8.7"));
    // H moved above the last value: judged again at once, it returns; L
    // stays as it was and says nothing.
    AlarmDefinitions next =
        only({limit(AlarmLimit::H, 9.0), limit(AlarmLimit::L, 6.0), limit(AlarmLimit::LL, 5.0)});
    engine.setDefinitions(next, QStringLiteral("op"));
    // Two, though three limits were given: H was changed and LL is new, while L at 6.0 is the same
    // as before.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[0].tag, QStringLiteral("ph_h"));
    QVERIFY(changes[0].oldDefinition.startsWith(QStringLiteral("limit=8.5 ")));
    QVERIFY(changes[0].newDefinition.startsWith(QStringLiteral("limit=9 ")));
    QCOMPARE(changes[0].who, QStringLiteral("op"));
    QCOMPARE(changes[1].tag, QStringLiteral("ph_ll"));
    // An empty old definition marks an alarm that has just been added; an empty new one, further
    // down, marks one taken away.
    QVERIFY(changes[1].oldDefinition.isEmpty());
    // Nobody acknowledged the alarm, so a return caused by moving the limit still waits for the
    // operator, as a return of the value would.
    QCOMPARE(engine.status(QStringLiteral("ph_h"))->state, AlarmState::ReturnedUnacknowledged);
    // Removing a limit takes its alarm away, told with its old definition.
    next.limits.removeLast();
    engine.setDefinitions(next, QStringLiteral("op"));
    QCOMPARE(changes.last().tag, QStringLiteral("ph_ll"));
    QVERIFY(changes.last().newDefinition.isEmpty());
    // A removed alarm has no status at all, which is different from one in the normal state.
    QVERIFY(!engine.status(QStringLiteral("ph_ll")));
}

void TestAlarmDefinitions::rejectedDefinitions_data()
{
    QTest::addColumn<QList<LimitDefinition>>("limits");
    QTest::addColumn<QStringList>("faults"); // "<row> <field>: <message>"

    // The edge that is allowed: HH and H both at 9. Equal limits pass for HH with H, but not for H
    // with L in the next row.
    QTest::newRow("a sound set") << QList<LimitDefinition>{limit(AlarmLimit::HH, 9),
                                                           limit(AlarmLimit::H, 9, 0.05),
                                                           limit(AlarmLimit::L, 6, 0.05),
                                                           limit(AlarmLimit::LL, 5.5)}
                                 << QStringList{};
    QTest::newRow("H at L") << QList<LimitDefinition>{limit(AlarmLimit::H, 6),
                                                      limit(AlarmLimit::L, 6)}
                            << QStringList{"0 limit: pH: H must be above L."};
    QTest::newRow("HH below H") << QList<LimitDefinition>{limit(AlarmLimit::HH, 8),
                                                          limit(AlarmLimit::H, 8.5)}
                                << QStringList{"0 limit: pH: HH must not be below H."};
    QTest::newRow("LL above L") << QList<LimitDefinition>{limit(AlarmLimit::L, 6),
                                                          limit(AlarmLimit::LL, 6.5)}
                                << QStringList{"1 limit: pH: LL must not be above L."};
    // Without H and L there are no neighbours to compare, so HH and LL must be checked against
    // each other directly.
    QTest::newRow("HH at LL, nothing between")
        << QList<LimitDefinition>{limit(AlarmLimit::HH, 6), limit(AlarmLimit::LL, 6)}
        << QStringList{"0 limit: pH: HH must be above LL."};
    QTest::newRow("negative deadband")
        << QList<LimitDefinition>{limit(AlarmLimit::H, 8, -0.1)}
        << QStringList{"0 deadband: pH H: the deadband must be zero or more."};
    // The gap is 8 - 7 = 1 and the deadband is 1, so equality is already refused.
    QTest::newRow("deadband as wide as the gap")
        << QList<LimitDefinition>{limit(AlarmLimit::H, 8, 1), limit(AlarmLimit::L, 7)}
        << QStringList{"0 deadband: pH H: the deadband must be smaller than the gap between "
                       "the limits (1)."};
    QTest::newRow("not a number") << QList<LimitDefinition>{limit(AlarmLimit::H, qQNaN())}
                                  << QStringList{"0 limit: pH H: the limit must be a number."};
    // One second outside each end of 0 to 86400. Both faults are expected, so checking must not
    // stop at the first one in a row.
    QTest::newRow("delays") << QList<LimitDefinition>{limit(AlarmLimit::H, 8, 0, -1s, 86401s)}
                            << QStringList{
                                   "0 on-delay: pH H: the on-delay must be 0 to 86400 seconds.",
                                   "0 off-delay: pH H: the off-delay must be 0 to 86400 seconds."};
    // The fault belongs to row 1, the repeat, and not to the first H.
    QTest::newRow("the same limit twice")
        << QList<LimitDefinition>{limit(AlarmLimit::H, 8), limit(AlarmLimit::H, 9)}
        << QStringList{"1 limit: pH has a second H limit; each limit is set once."};
    QTest::newRow("the pH temperature")
        << QList<LimitDefinition>{limit(AlarmLimit::H, 8, 0, 0s, 0s, false, Quantity::PhTemp)}
        << QStringList{"0 quantity: No alarm can be set on pH temperature."};
    // Judged together, H at 8 would be below L at 20 and be refused.
    QTest::newRow("two quantities are judged apart")
        << QList<LimitDefinition>{limit(AlarmLimit::H, 8),
                                  limit(AlarmLimit::L, 20, 0, 0s, 0s, false, Quantity::Therm1)}
        << QStringList{};
}

void TestAlarmDefinitions::rejectedDefinitions()
{
    QFETCH(QList<LimitDefinition>, limits);
    QFETCH(QStringList, faults);
    QStringList got;
    // Faults are compared in the order validate() gives them, and the whole list must match, so an
    // extra fault fails the test as a lacking one does.
    for (const DefinitionError &e : validate(only(limits)))
        got << QStringLiteral("%1 %2: %3").arg(e.row).arg(e.field, e.message);
    QCOMPARE(got, faults);
}

QTEST_GUILESS_MAIN(TestAlarmDefinitions)
#include "tst_alarmdefinitions.moc"
