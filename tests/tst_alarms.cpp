// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm model: a reading sequence in, the transitions out; the operator's
// acknowledgement, shelf and service; the program's own conditions.
#include "alarms/alarmdefinitions.h"
#include "alarms/alarmengine.h"
#include "alarms/alarmstore.h"
#include "alarmsteps.h"
#include "fakeclock.h"
#include "testlocale.h"

#include "settings/settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Feeds scripted readings, operator actions and program conditions to an AlarmEngine on a fake
// clock, and compares the transitions it reports, in order, with the rows expected. Most tests are
// table-driven: a _data slot supplies steps and expected rows, and the slot of the same name plays
// them on a fresh engine, so no row depends on another. Where a test attaches a Recorder, it does
// so after the definitions are set and before the first step, since only what is signalled from
// then on is seen. The restart tests take the held() list of one engine and give it to a second
// through restoreHeld(), with the clock moved on in between.
class TestAlarms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void transitions_data();
    void transitions();
    void shelving_data();
    void shelving();
    void shelfAcrossRestart_data();
    void shelfAcrossRestart();
    void outOfService();
    void systemConditionWithOnDelay_data();
    void systemConditionWithOnDelay();
    void readoutPriorityIsTheHighestInAlarm();
    void latchedRaisedAgainIsSinceThen();
    void deadband_data();
    void deadband();
    void delaysOnTheMonotonicClock_data();
    void delaysOnTheMonotonicClock();
    void shelfEndMovesWithTheWallClock();
    void chattering_data();
    void chattering();
    void chatteringIsMarked();
    void lineLostWaitsAFewSeconds_data();
    void lineLostWaitsAFewSeconds();
    void waitingForOperatorAcrossRestart_data();
    void waitingForOperatorAcrossRestart();
    void systemAlarmAcrossRestart_data();
    void systemAlarmAcrossRestart();
};

void TestAlarms::transitions_data()
{
    QTest::addColumn<AlarmDefinitions>("definitions");
    // A step is "<seconds since Start> <reading, or a command such as tick or ack with a tag>",
    // and steps are separated by semicolons. An expected row is "<seconds> <tag> <event> > <state
    // after it>". The whole list is compared, so a row too many fails just as a missing one does.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected");

    // One high pH limit at 8.5, with only the property under test changed from its default. The
    // arguments are deadband, on-delay, off-delay and latching, in that order, so h(0, 0s, 3s) is
    // a 3 s off-delay without a deadband.
    const auto h = [](double db = 0, std::chrono::seconds on = 0s, std::chrono::seconds off = 0s,
                      bool latching = false) {
        return only({limit(AlarmLimit::H, 8.5, db, on, off, latching)});
    };
    // The limit itself counts as beyond: 8.5 raises, and 8.49 is already a return when the
    // deadband is 0.
    QTest::newRow("at the limit raises, inside returns")
        << h() << "0 8.0; 1 8.5; 2 8.49"
        << QStringList{"1 ph_h raised > active unacknowledged",
                       "2 ph_h returned > returned unacknowledged"};
    QTest::newRow("no deadband: chatter is every crossing")
        << h() << "0 8.5; 1 8.49; 2 8.5; 3 8.49"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "1 ph_h returned > returned unacknowledged",
                       "2 ph_h raised > active unacknowledged",
                       "3 ph_h returned > returned unacknowledged"};
    // The return point is 8.5 - 0.1 = 8.4. So 8.49 and 8.41 keep the alarm active, the 8.5 in
    // between is no second raise, and 8.39 returns it.
    QTest::newRow("deadband holds it until inside by the band")
        << h(0.1) << "0 8.5; 1 8.49; 2 8.5; 3 8.41; 4 8.39"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "4 ph_h returned > returned unacknowledged"};
    // The deadband matters only for an alarm that is already raised: 8.45 and 8.49 lie between 8.4
    // and 8.5, but coming from the normal state they raise nothing.
    QTest::newRow("deadband does not widen the limit itself")
        << h(0.1) << "0 8.45; 1 8.49" << QStringList{};
    // The time runs from the first reading beyond the limit, at 0, and the 8.7 at 3 does not
    // restart it. The tick at 4 is a second short and the one at 5 raises, so a delay has to run
    // out without a new reading arriving.
    QTest::newRow("on-delay: raised once held for it")
        << h(0, 5s) << "0 8.6; 3 8.7; 4 tick; 5 tick"
        << QStringList{"5 ph_h raised > active unacknowledged"};
    // The 8.0 at 3 drops the time already gathered. It starts anew at 4 and is up at 4 + 5 = 9;
    // had it gone on from 0, the reading at 8 would have raised the alarm already.
    QTest::newRow("on-delay: a dip inside starts it again")
        << h(0, 5s) << "0 8.6; 3 8.0; 4 8.6; 8 8.6; 9 tick"
        << QStringList{"9 ph_h raised > active unacknowledged"};
    // Two stretches of 4 s beyond the limit do not add up to the 5 s needed. The late tick at 20
    // shows that no timer was left running after the second return.
    QTest::newRow("on-delay: never held long enough")
        << h(0, 5s) << "0 8.6; 4 8.0; 5 8.6; 9 8.0; 20 tick" << QStringList{};
    QTest::newRow("off-delay: returned once inside for it")
        << h(0, 0s, 3s) << "0 8.6; 1 8.0; 3 tick; 4 tick"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "4 ph_h returned > returned unacknowledged"};
    // The off-delay begun at 1 is dropped when the value goes out again at 2. It starts anew at 3
    // and ends at 3 + 3 = 6. The tick at 5 would bring out a timer still counting from 1, which
    // would have been due at 4.
    QTest::newRow("off-delay: going out again keeps it")
        << h(0, 0s, 3s) << "0 8.6; 1 8.0; 2 8.6; 3 8.0; 5 tick; 6 tick"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "6 ph_h returned > returned unacknowledged"};
    // Normal needs both the return and the acknowledgement, in either order. Here the return comes
    // last and ends the alarm; in the next row the acknowledgement does.
    QTest::newRow("acknowledged, then returned: normal")
        << h() << "0 8.6; 1 ack ph_h; 2 8.0"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "1 ph_h acknowledged > active acknowledged", "2 ph_h returned > normal"};
    QTest::newRow("returned, then acknowledged: normal")
        << h() << "0 8.6; 1 8.0; 2 ack ph_h"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "1 ph_h returned > returned unacknowledged", "2 ph_h acknowledged > normal"};
    QTest::newRow("returned unacknowledged comes again")
        << h() << "0 8.6; 1 8.0; 2 8.7"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "1 ph_h returned > returned unacknowledged",
                       "2 ph_h raised > active unacknowledged"};
    // The return is reported at 1 although the state stays active, and the second 8.0 at 2 does
    // not report it again. The acknowledgement goes straight to normal because the condition is
    // gone by then.
    QTest::newRow("latching: stays active after the return until acknowledged")
        << h(0, 0s, 0s, true) << "0 8.6; 1 8.0; 2 8.0; 3 ack ph_h; 4 8.0"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "1 ph_h returned > active unacknowledged", "3 ph_h acknowledged > normal"};
    // The acknowledgement at 1 covers the alarm only while its condition lasts. The return at 2
    // puts a latching alarm back to unacknowledged, so it takes a second acknowledgement at 3 to
    // clear it.
    QTest::newRow("latching: acknowledged while active wants another after the return")
        << h(0, 0s, 0s, true) << "0 8.6; 1 ack ph_h; 2 8.0; 3 ack ph_h"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "1 ph_h acknowledged > active acknowledged",
                       "2 ph_h returned > active unacknowledged", "3 ph_h acknowledged > normal"};
    // The raise at 2 is reported although the state reads the same before and after it. It also
    // ends the latch: the acknowledgement at 3 leads to active acknowledged, not to normal,
    // because 8.6 is still beyond the limit.
    QTest::newRow("latching: back out while latched is raised again")
        << h(0, 0s, 0s, true) << "0 8.6; 1 8.0; 2 8.6; 3 ack ph_h"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "1 ph_h returned > active unacknowledged",
                       "2 ph_h raised > active unacknowledged",
                       "3 ph_h acknowledged > active acknowledged"};
    // For a low limit the band lies above it: L returns above 6.5 + 0.05 = 6.55, so 6.54 holds it
    // and 6.56 returns it. LL has no deadband and goes its own way, raised by 5.9 and returned by
    // 6.2 while L stays active.
    QTest::newRow("low limits from below, with a deadband")
        << only({limit(AlarmLimit::L, 6.5, 0.05), limit(AlarmLimit::LL, 6.0)})
        << "0 7.0; 1 6.5; 2 6.54; 3 5.9; 4 6.2; 5 6.56"
        << QStringList{"1 ph_l raised > active unacknowledged",
                       "3 ph_ll raised > active unacknowledged",
                       "4 ph_ll returned > returned unacknowledged",
                       "5 ph_l returned > returned unacknowledged"};
    // One reading of 9.2 raises two alarms. HH does not replace H, and the two rows are expected
    // in the order in which the limits are listed here.
    QTest::newRow("a jump past both high limits raises both")
        << only({limit(AlarmLimit::HH, 9.0), limit(AlarmLimit::H, 8.5)}) << "0 7.0; 1 9.2"
        << QStringList{"1 ph_hh raised > active unacknowledged",
                       "1 ph_h raised > active unacknowledged"};
    // A pH of 9.0 is far beyond 1.0, so this row would raise at once if readings were not matched
    // to limits by quantity.
    QTest::newRow("limits on another quantity hear nothing of this one")
        << only({limit(AlarmLimit::H, 1.0, 0, 0s, 0s, false, Quantity::Therm1)}) << "0 9.0"
        << QStringList{};
}

void TestAlarms::transitions()
{
    QFETCH(AlarmDefinitions, definitions);
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(transitionsOf(definitions, steps, Quantity::Ph), expected);
}

void TestAlarms::shelving_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("accepted");
    // Both ends of the permitted range are included: 10 min and 24 h are accepted, and a minute
    // less or a minute more is refused.
    QTest::newRow("9 min") << 9 << false;
    QTest::newRow("10 min") << 10 << true;
    QTest::newRow("24 h") << 24 * 60 << true;
    QTest::newRow("24 h 1 min") << 24 * 60 + 1 << false;
}

void TestAlarms::shelving()
{
    QFETCH(int, minutes);
    QFETCH(bool, accepted);
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setDefinitions(only({limit(AlarmLimit::H, 8.5)}));
    Recorder rec(engine);
    run(engine, clock, QStringLiteral("0 8.6"));
    const QString tag = QStringLiteral("ph_h");
    QCOMPARE(engine.shelve(tag, std::chrono::minutes(minutes), QStringLiteral("probe swap"),
                           QStringLiteral("op")),
             accepted);
    // A refused shelve must leave the alarm as the reading of 8.6 had made it. There is no shelf
    // to run out in that case, so the row ends here.
    if (!accepted) {
        QCOMPARE(engine.status(tag)->state, AlarmState::ActiveUnacknowledged);
        return;
    }
    QCOMPARE(rec.all.last().note, QStringLiteral("probe swap"));
    QCOMPARE(rec.all.last().who, QStringLiteral("op"));
    // While shelved, the value going and coming is no transition.
    run(engine, clock, QStringLiteral("60 8.0; 120 8.7; 180 8.0; 240 8.8"));
    // The two rows are the raise and the shelving itself. The last reading, 8.8 at 240, leaves the
    // condition beyond the limit, and that is why the end of the shelf below leads to active
    // unacknowledged without a new reading. The shortest accepted shelf ends at 600, well after
    // these steps.
    QCOMPARE(rec.seen.size(), 2);
    // The time is up a second before the shelf ends; then it unshelves
    // itself, into the state its condition is in now.
    clock.current = Start.addSecs(minutes * 60 - 1);
    engine.tick();
    QCOMPARE(engine.status(tag)->state, AlarmState::Shelved);
    clock.current = Start.addSecs(minutes * 60);
    engine.tick();
    QCOMPARE(rec.seen.last(),
             QStringLiteral("%1 ph_h unshelved > active unacknowledged").arg(minutes * 60));
    // The end of a shelf is nobody's action, so the row carries no name, unlike the shelving
    // above, which names "op".
    QVERIFY(rec.all.last().who.isEmpty());
}

void TestAlarms::shelfAcrossRestart_data()
{
    QTest::addColumn<int>("restartAfter"); // seconds after shelving
    QTest::addColumn<QString>("stateAfterRestart");
    QTest::addColumn<QStringList>("told");
    // The shelf is 15 min long, so it ends at 900. Restarted at 300, the engine still owes that
    // end and tells it on time. Restarted at 1200, it can tell it only then, and the row carries
    // the time of the restart, not 900.
    QTest::newRow("restarted within the shelf")
        << 300 << "shelved" << QStringList{"900 ph_h unshelved > normal"};
    QTest::newRow("restarted after it ended")
        << 1200 << "normal" << QStringList{"1200 ph_h unshelved > normal"};
}

void TestAlarms::shelfAcrossRestart()
{
    QFETCH(int, restartAfter);
    QFETCH(QString, stateAfterRestart);
    QFETCH(QStringList, told);
    const AlarmDefinitions defs = only({limit(AlarmLimit::H, 8.5)});
    FakeClock clock;
    clock.current = Start;
    QList<HeldAlarm> held;
    {
        AlarmEngine before(clock);
        before.setDefinitions(defs);
        // No reading has come in yet, so this also shows that an alarm in the normal state can be
        // shelved.
        QVERIFY(before.shelve(QStringLiteral("ph_h"), 15min, QStringLiteral("cleaning"),
                              QStringLiteral("op")));
        // The list is taken while the first engine still exists, since the engine is destroyed at
        // the end of this block. The list is all that passes from one run to the next.
        held = before.held();
    }
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0].until, Start.addSecs(900));

    clock.current = Start.addSecs(restartAfter);
    AlarmEngine after(clock);
    after.setDefinitions(defs);
    // The recorder has to be attached before restoreHeld(). In the row restarted at 1200 nothing
    // runs after the restore, so the one expected transition can come only from that call.
    Recorder rec(after);
    QSignalSpy keptChanged(&after, &AlarmEngine::heldChanged);
    after.restoreHeld(held);
    QCOMPARE(AlarmNames::stateName(after.status(QStringLiteral("ph_h"))->state), stateAfterRestart);
    // A shelf that ended meanwhile is no longer kept, so the next start
    // does not tell its end again.
    QCOMPARE(keptChanged.size(), stateAfterRestart == QLatin1String("shelved") ? 0 : 1);
    QCOMPARE(after.held().isEmpty(), stateAfterRestart != QLatin1String("shelved"));
    if (stateAfterRestart == QLatin1String("shelved")) {
        QCOMPARE(after.status(QStringLiteral("ph_h"))->note, QStringLiteral("cleaning"));
        QVERIFY(rec.seen.isEmpty());
        // A value out of range while shelved says nothing; the end does.
        run(after, clock, QStringLiteral("600 8.0; 899 tick; 900 tick"));
    }
    QCOMPARE(rec.seen, told);
}

void TestAlarms::outOfService()
{
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setDefinitions(only({limit(AlarmLimit::H, 8.5)}));
    Recorder rec(engine);
    const QString tag = QStringLiteral("ph_h");
    QVERIFY(engine.removeFromService(tag, QStringLiteral("probe out"), QStringLiteral("op")));
    // Out of service excludes shelving: the call is refused although 10 min is a permitted time.
    QVERIFY(!engine.shelve(tag, 10min, {}, QStringLiteral("op")));
    run(engine, clock, QStringLiteral("10 8.6; 20 8.0; 30 8.7; 40 tick"));
    // Being out of service has no end time, so the kept entry has an empty "until". The note is
    // kept with it, which lets the reason outlive a restart.
    QCOMPARE(engine.held(), (QList<HeldAlarm>{{tag, AlarmState::OutOfService, {}, "probe out"}}));
    clock.current = Start.addSecs(50);
    QVERIFY(engine.returnToService(tag, QStringLiteral("op2")));
    // The four steps from 10 to 40 give no row, yet the readings are followed: the 8.7 from 30
    // still counts at 50, so the alarm comes back active without waiting for a new reading.
    QCOMPARE(rec.seen, (QStringList{"0 ph_h out of service > out of service",
                                    "50 ph_h back in service > active unacknowledged"}));
    QCOMPARE(rec.all[0].note, QStringLiteral("probe out"));
    QCOMPARE(rec.all[1].who, QStringLiteral("op2"));
    QVERIFY(!engine.returnToService(tag, QStringLiteral("op2")));
}

void TestAlarms::systemConditionWithOnDelay_data()
{
    QTest::addColumn<QString>("steps"); // "<seconds> on|off|tick"
    QTest::addColumn<QStringList>("expected");
    // The delay of 5 s comes with the condition itself, since the test sets no definitions. The
    // tick at 4 is too early and the one at 5 raises. Going off at 9 returns the alarm at once,
    // with no off-delay.
    QTest::newRow("silent for 5 s") << "0 on; 4 tick; 5 tick; 9 off"
                                    << QStringList{"5 comm_ph raised > active unacknowledged",
                                                   "9 comm_ph returned > returned unacknowledged"};
    QTest::newRow("one missed reply") << "0 on; 3 off; 5 tick; 10 tick" << QStringList{};
    // The off at 3 cancels the first silence, and the second counts from 4, so it is due at 4 + 5
    // = 9. A time still running from 0 would show up at the tick at 8.
    QTest::newRow("silent again before 5 s")
        << "0 on; 3 off; 4 on; 8 tick; 9 tick"
        << QStringList{"9 comm_ph raised > active unacknowledged"};
}

void TestAlarms::systemConditionWithOnDelay()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    // Empty definitions mean no limit alarms, but the program's own conditions are still there
    // with their tags. Both comm_ph and comm_flow answer below.
    engine.setDefinitions(AlarmDefinitions{});
    Recorder rec(engine);
    // Spaces after a semicolon are removed by simplified(), so the first word of a step is the
    // time and the second the action. The clock is moved before the call, because the engine
    // stamps the transition with the time it finds there.
    for (const QString &step : steps.split(u';')) {
        const QStringList words = step.simplified().split(u' ');
        clock.current = Start.addSecs(words[0].toInt());
        if (words[1] == QLatin1String("tick"))
            engine.tick();
        else
            engine.setCondition(SystemCondition::CommFault, Module::Ph,
                                words[1] == QLatin1String("on"));
    }
    QCOMPARE(rec.seen, expected);
    // Another module's alarm stays normal throughout.
    QCOMPARE(engine.status(QStringLiteral("comm_flow"))->state, AlarmState::Normal);
}

void TestAlarms::readoutPriorityIsTheHighestInAlarm()
{
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    // The two limits get different priorities so that the result tells which alarm it came from:
    // 8.6 is beyond H only and gives Low, 9.1 is beyond both and gives Medium, the higher of the
    // two.
    LimitDefinition h = limit(AlarmLimit::H, 8.5);
    h.priority = AlarmPriority::Low;
    LimitDefinition hh = limit(AlarmLimit::HH, 9);
    hh.priority = AlarmPriority::Medium;
    engine.setDefinitions(only({hh, h}));
    QCOMPARE(engine.quantityAlarm(Quantity::Ph), std::nullopt);
    run(engine, clock, QStringLiteral("0 8.6"));
    QCOMPARE(engine.quantityAlarm(Quantity::Ph), AlarmPriority::Low);
    run(engine, clock, QStringLiteral("1 9.1"));
    QCOMPARE(engine.quantityAlarm(Quantity::Ph), AlarmPriority::Medium);
    QVERIFY(engine.shelve(QStringLiteral("ph_hh"), 10min, {}, QStringLiteral("op")));
    // The value is still 9.1, beyond HH, but a shelved alarm no longer counts, so the priority
    // falls back to that of H. With nothing in alarm there is no priority at all, as checked
    // before the first reading and for Therm1 below.
    QCOMPARE(engine.quantityAlarm(Quantity::Ph), AlarmPriority::Low);
    QCOMPARE(engine.quantityAlarm(Quantity::Therm1), std::nullopt);
}

void TestAlarms::latchedRaisedAgainIsSinceThen()
{
    // The list and the published set say since when an alarm is in its
    // state: a latched alarm raised again is in alarm since the new raise.
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setDefinitions(only({limit(AlarmLimit::H, 8.5, 0, 0s, 0s, true)}));
    run(engine, clock, QStringLiteral("0 8.6; 10 8.0; 25 8.7"));
    const auto status = engine.status(QStringLiteral("ph_h"));
    QVERIFY(status);
    QCOMPARE(status->state, AlarmState::ActiveUnacknowledged);
    // The latch marks the time between a return and what ends it. The return at 10 set it and the
    // raise at 25 cleared it, because the value is now beyond the limit again and the alarm is no
    // longer merely held.
    QVERIFY(!status->latched);
    QCOMPARE(status->since, Start.addSecs(25));
    QCOMPARE(status->value, 8.7);
}

void TestAlarms::deadband_data()
{
    QTest::addColumn<AlarmDefinitions>("definitions");
    // The quantity goes through the table as an int and is cast back in deadband(). It has to
    // match the one in the definition: readings sent under another quantity would reach no limit,
    // and the row would stay empty.
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected");
    const auto one = [](AlarmLimit side, double value, double deadband, Quantity q) {
        return only({limit(side, value, deadband, 0s, 0s, false, q)});
    };
    // The return point is 8.5 - 0.5 = 8.0, and being exactly on it is not yet inside; only 7.99
    // is. These three numbers are exact in binary floating point, so rounding cannot tip the
    // comparison at the edge.
    QTest::newRow("high: inside by exactly the deadband stays in alarm")
        << one(AlarmLimit::H, 8.5, 0.5, Quantity::Ph) << int(Quantity::Ph)
        << "0 9.0; 1 8.0; 2 8.0; 3 7.99"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "3 ph_h returned > returned unacknowledged"};
    // The same edge seen from below: 500 + 4500 = 5000 still holds the alarm, and 5000.5 returns
    // it.
    QTest::newRow("low: inside by exactly the deadband stays in alarm")
        << one(AlarmLimit::L, 500, 4500, Quantity::FlowHz) << int(Quantity::FlowHz)
        << "0 400; 1 5000; 2 5000; 3 5000.5"
        << QStringList{"0 flow_hz_l raised > active unacknowledged",
                       "3 flow_hz_l returned > returned unacknowledged"};
    // With a deadband of 0 the return point is the limit itself. A value resting at 2600 must
    // neither return nor be raised again with each reading, so there is one raise at 1 and one
    // return at 5.
    QTest::newRow("no deadband: held at the high limit stays in alarm")
        << one(AlarmLimit::H, 2600, 0, Quantity::PhMillivolts) << int(Quantity::PhMillivolts)
        << "0 2500; 1 2600; 2 2600; 3 2600; 4 2600; 5 2599.99"
        << QStringList{"1 ph_mv_h raised > active unacknowledged",
                       "5 ph_mv_h returned > returned unacknowledged"};
    QTest::newRow("no deadband: held at the low limit stays in alarm")
        << one(AlarmLimit::L, 6.5, 0, Quantity::Ph) << int(Quantity::Ph)
        << "0 6.5; 1 6.5; 2 6.5; 3 6.51"
        << QStringList{"0 ph_l raised > active unacknowledged",
                       "3 ph_l returned > returned unacknowledged"};
}

void TestAlarms::deadband()
{
    QFETCH(AlarmDefinitions, definitions);
    QFETCH(int, quantity);
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(transitionsOf(definitions, steps, Quantity(quantity)), expected);
}

void TestAlarms::delaysOnTheMonotonicClock_data()
{
    // The rows are stamped by the wall clock: an hour back is -3600 on
    // every stamp after it, a day forward +86400.
    QTest::addColumn<AlarmDefinitions>("definitions");
    // The time that opens a step counts the seconds that really pass, whatever "wall" does to the
    // wall clock. The expected stamps are that time plus the shift, so a delay that followed the
    // wall clock would show up as a wrong row or a missing one.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected");
    const auto h = [](std::chrono::seconds on, std::chrono::seconds off) {
        return only({limit(AlarmLimit::H, 8.5, 0, on, off)});
    };
    // Thirty seconds pass from 0 to 30, and the wall clock then shows 30 - 3600 = -3570. Measured
    // on the wall clock, the alarm would have come an hour late.
    QTest::newRow("on-delay, clock set back an hour")
        << h(30s, 0s) << "0 8.6; 1 wall -3600; 29 tick; 30 tick"
        << QStringList{"-3570 ph_h raised > active unacknowledged"};
    // After the jump the wall clock says that a day has gone by, so the ticks at 2 and 29 would
    // raise too early if the delay went by it. The raise is due at 30, stamped 86400 + 30 = 86430.
    QTest::newRow("on-delay, clock set forward a day")
        << h(30s, 0s) << "0 8.6; 1 wall 86400; 2 tick; 29 tick; 30 tick"
        << QStringList{"86430 ph_h raised > active unacknowledged"};
    // The off-delay counts from the return at 1, so it is up at 31, stamped 31 - 3600 = -3569. The
    // tick at 30 is one second short.
    QTest::newRow("off-delay, clock set back an hour")
        << h(0s, 30s) << "0 8.6; 1 8.0; 2 wall -3600; 30 tick; 31 tick"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "-3569 ph_h returned > returned unacknowledged"};
    QTest::newRow("off-delay, clock set forward a day")
        << h(0s, 30s) << "0 8.6; 1 8.0; 2 wall 86400; 3 tick; 30 tick; 31 tick"
        << QStringList{"0 ph_h raised > active unacknowledged",
                       "86431 ph_h returned > returned unacknowledged"};
    // A shelf of 10 min ends after 600 s of running time, stamped 600 - 3600 = -3000. The value
    // never came back inside, so the alarm is active again when the shelf ends.
    QTest::newRow("shelf, clock set back an hour")
        << h(0s, 0s) << "0 8.6; 0 shelve ph_h 10; 1 wall -3600; 599 tick; 600 tick"
        << QStringList{"0 ph_h raised > active unacknowledged", "0 ph_h shelved > shelved",
                       "-3000 ph_h unshelved > active unacknowledged"};
    QTest::newRow("shelf, clock set forward a day")
        << h(0s, 0s) << "0 8.6; 0 shelve ph_h 10; 5 wall 86400; 6 tick; 599 tick; 600 tick"
        << QStringList{"0 ph_h raised > active unacknowledged", "0 ph_h shelved > shelved",
                       "87000 ph_h unshelved > active unacknowledged"};
}

void TestAlarms::delaysOnTheMonotonicClock()
{
    QFETCH(AlarmDefinitions, definitions);
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(transitionsOf(definitions, steps, Quantity::Ph), expected);
}

void TestAlarms::shelfEndMovesWithTheWallClock()
{
    // The list shows, and a restart keeps, the shelf's end on the wall
    // clock: where its ten minutes end now that the clock was set back.
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setDefinitions(only({limit(AlarmLimit::H, 8.5)}));
    const QString tag = QStringLiteral("ph_h");
    run(engine, clock, QStringLiteral("0 8.6; 0 shelve ph_h 10"));
    QCOMPARE(engine.status(tag)->shelvedUntil, Start.addSecs(600));
    // The spy is created after the shelving, which changes the held list too. The single signal
    // counted below is therefore the one for the moved end, and it is the cue to store the list
    // again.
    QSignalSpy held(&engine, &AlarmEngine::heldChanged);
    run(engine, clock, QStringLiteral("60 wall -3600; 61 tick"));
    QCOMPARE(engine.status(tag)->shelvedUntil, Start.addSecs(600 - 3600));
    QCOMPARE(held.count(), 1);
    QCOMPARE(engine.held().value(0).until, Start.addSecs(600 - 3600));
    // Restarted at what the wall clock calls 120 s after the shelf: 480 s left.
    FakeClock later;
    // The kept end is 600 - 3600 on the wall clock and this engine starts at 120 - 3600, which
    // leaves 480 s. It is still shelved after 479 s and free after one more. With the end left at
    // 600 the shelf would have lasted an hour longer.
    later.current = Start.addSecs(120 - 3600);
    AlarmEngine after(later);
    after.setDefinitions(only({limit(AlarmLimit::H, 8.5)}));
    after.restoreHeld(engine.held());
    later.current = later.current.addSecs(479);
    after.tick();
    QCOMPARE(after.status(tag)->state, AlarmState::Shelved);
    later.current = later.current.addSecs(1);
    after.tick();
    QCOMPARE(after.status(tag)->state, AlarmState::Normal);
}

void TestAlarms::chattering_data()
{
    QTest::addColumn<QString>("limits"); // "<raises> <window minutes> <quiet minutes>"
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected");
    const QString raised = QStringLiteral("%1 ph_h raised > active unacknowledged");
    const QString returned = QStringLiteral("%1 ph_h returned > returned unacknowledged");
    QTest::newRow("three raises in a minute are no chattering")
        << "3 1 5"
        << "0 8.6; 1 8.0; 2 8.6; 3 8.0; 4 8.6; 5 8.0"
        << QStringList{raised.arg(0),   returned.arg(1), raised.arg(2),
                       returned.arg(3), raised.arg(4),   returned.arg(5)};
    // The fourth raise, at 6, is one more than the three allowed within the minute, so the alarm
    // is held and the crossings from 7 to 101 give no rows. Quiet counts from the last time the
    // value went out, at 100, not from its return at 101, so the held return is told at 100 + 300
    // = 400.
    QTest::newRow("the fourth in a minute is held raised until quiet for 5 min")
        << "3 1 5"
        << "0 8.6; 1 8.0; 2 8.6; 3 8.0; 4 8.6; 5 8.0; 6 8.6; 7 8.0; 8 8.6; 9 8.0; "
           "100 8.6; 101 8.0; 399 tick; 400 tick"
        << QStringList{raised.arg(0), returned.arg(1), raised.arg(2), returned.arg(3),
                       raised.arg(4), returned.arg(5), raised.arg(6), returned.arg(400)};
    // When the raise at 60 comes, the one at 0 is exactly a minute old and no longer counts. That
    // leaves the raises at 20, 40 and 60, which is three and still allowed.
    QTest::newRow("four raises over more than a minute are no chattering")
        << "3 1 5"
        << "0 8.6; 1 8.0; 20 8.6; 21 8.0; 40 8.6; 41 8.0; 60 8.6; 61 8.0"
        << QStringList{raised.arg(0),  returned.arg(1),  raised.arg(20), returned.arg(21),
                       raised.arg(40), returned.arg(41), raised.arg(60), returned.arg(61)};
    // The last raise is at 6, so quiet is reached at 306 with the value still beyond. Nothing
    // returns then, but the hold is over, and the return at 307 is told at once.
    QTest::newRow("quiet while still beyond: returns when it goes, as any alarm")
        << "3 1 5"
        << "0 8.6; 1 8.0; 2 8.6; 3 8.0; 4 8.6; 5 8.0; 6 8.6; 306 tick; 307 8.0"
        << QStringList{raised.arg(0), returned.arg(1), raised.arg(2), returned.arg(3),
                       raised.arg(4), returned.arg(5), raised.arg(6), returned.arg(307)};
    // Two raises are allowed within 10 min, so the third, at 500, is one too many: the first is
    // only 500 s old. The return at 501 is held back until a minute after that raise, 500 + 60 =
    // 560.
    QTest::newRow("limits from the settings: two in 10 min, quiet 1 min")
        << "2 10 1"
        << "0 8.6; 1 8.0; 300 8.6; 301 8.0; 500 8.6; 501 8.0; 560 tick"
        << QStringList{raised.arg(0),     returned.arg(1), raised.arg(300),
                       returned.arg(301), raised.arg(500), returned.arg(560)};
}

void TestAlarms::chattering()
{
    QFETCH(QString, limits);
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    const QStringList l = limits.split(u' ');
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setChatterLimits(
        {l[0].toInt(), std::chrono::minutes(l[1].toInt()), std::chrono::minutes(l[2].toInt())});
    engine.setDefinitions(only({limit(AlarmLimit::H, 8.5)}));
    Recorder rec(engine);
    run(engine, clock, steps);
    QCOMPARE(rec.seen, expected);
}

void TestAlarms::chatteringIsMarked()
{
    // The raise that makes it chattering says so to the journal, the list
    // shows it while held, and the late return says why it came late.
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    // These are the limits an engine has before anyone sets others: three raises, a window of one
    // minute and five minutes of quiet. The times used in the rest of this test follow from them.
    QCOMPARE(engine.chatterLimits(), (ChatterLimits{3, 1min, 5min}));
    engine.setDefinitions(only({limit(AlarmLimit::H, 8.5)}));
    Recorder rec(engine);
    const QString tag = QStringLiteral("ph_h");
    run(engine, clock, QStringLiteral("0 8.6; 1 8.0; 2 8.6; 3 8.0; 4 8.6; 5 8.0"));
    QVERIFY(!engine.status(tag)->chattering);
    QVERIFY(rec.all.last().note.isEmpty());
    run(engine, clock, QStringLiteral("6 8.6"));
    QVERIFY(engine.status(tag)->chattering);
    QCOMPARE(rec.all.last().event, AlarmEvent::Raised);
    QCOMPARE(rec.all.last().note, QStringLiteral("chattering"));
    // An acknowledgement is still taken while the alarm is held. The raise at 9 gives no row but
    // starts the quiet time again, so it ends at 9 + 300 = 309. Because the alarm is already
    // acknowledged, the late return then leads straight to normal.
    run(engine, clock, QStringLiteral("7 8.0; 8 ack ph_h; 9 8.6; 10 8.0"));
    QCOMPARE(engine.status(tag)->state, AlarmState::ActiveAcknowledged);
    QVERIFY(engine.status(tag)->chattering);
    run(engine, clock, QStringLiteral("308 tick"));
    QVERIFY(engine.status(tag)->chattering);
    run(engine, clock, QStringLiteral("309 tick"));
    QVERIFY(!engine.status(tag)->chattering);
    QCOMPARE(engine.status(tag)->state, AlarmState::Normal);
    QCOMPARE(rec.seen.last(), QStringLiteral("309 ph_h returned > normal"));
    QCOMPARE(rec.all.last().note, QStringLiteral("quiet after chattering"));
    // Quiet again, it counts from nothing.
    run(engine, clock, QStringLiteral("400 8.6"));
    QVERIFY(!engine.status(tag)->chattering);
    QVERIFY(rec.all.last().note.isEmpty());
}

void TestAlarms::lineLostWaitsAFewSeconds_data()
{
    QTest::addColumn<QString>("steps"); // "<seconds> on|off|tick"
    QTest::addColumn<QStringList>("expected");
    // The condition has to last 3 s, a shorter delay than the 5 s of comm_ph. The tick at 2 is too
    // early, the one at 3 raises, and the off at 10 returns the alarm at once.
    QTest::newRow("gone for 3 s") << "0 on; 2 tick; 3 tick; 10 off"
                                  << QStringList{"3 line_lost raised > active unacknowledged",
                                                 "10 line_lost returned > returned unacknowledged"};
    QTest::newRow("back within 2 s") << "0 on; 2 off; 5 tick" << QStringList{};
    QString flapping;
    // Each round is an outage of one second followed by one second of contact: s = 4 gives "4 on;
    // 5 tick; 5 off". A single outage stays two seconds short of the delay, though all thirty
    // together come to 30 s.
    for (int s = 0; s < 60; s += 2)
        flapping += QStringLiteral("%1 on; %2 tick; %2 off; ").arg(s).arg(s + 1);
    QTest::newRow("a wobbling connector, a second out in two") << flapping << QStringList{};
}

void TestAlarms::lineLostWaitsAFewSeconds()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);
    FakeClock clock;
    clock.current = Start;
    AlarmEngine engine(clock);
    engine.setDefinitions(AlarmDefinitions{});
    Recorder rec(engine);
    for (const QString &step : steps.split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = step.simplified().split(u' ');
        clock.current = Start.addSecs(words[0].toInt());
        if (words[1] == QLatin1String("tick"))
            engine.tick();
        else
            engine.setCondition(SystemCondition::LineLost, {}, words[1] == QLatin1String("on"));
    }
    QCOMPARE(rec.seen, expected);
}

void TestAlarms::waitingForOperatorAcrossRestart_data()
{
    QTest::addColumn<bool>("latching");
    QTest::addColumn<QString>("before"); // steps before the restart, readings of pH
    QTest::addColumn<QString>("state");  // after the restart, before anything happens
    QTest::addColumn<bool>("latched");
    QTest::addColumn<QString>("after"); // steps after the restart (from 100 s)
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("latched, unacknowledged")
        << true << "0 8.6; 1 8.0"
        << "active unacknowledged" << true << "101 8.0; 102 tick; 103 ack ph_h"
        << QStringList{"103 ph_h acknowledged > normal"};
    QTest::newRow("returned unacknowledged")
        << false << "0 8.6; 1 8.0"
        << "returned unacknowledged" << false << "101 8.0; 103 ack ph_h"
        << QStringList{"103 ph_h acknowledged > normal"};
    // The alarm is already active after the restart, so the 8.7 at 101 is not a second raise. The
    // acknowledgement leaves it active because the value is still beyond the limit.
    QTest::newRow("active unacknowledged, still beyond")
        << false << "0 8.6"
        << "active unacknowledged" << false << "101 8.7; 103 ack ph_h"
        << QStringList{"103 ph_h acknowledged > active acknowledged"};
    QTest::newRow("active unacknowledged, back inside since")
        << false << "0 8.6"
        << "active unacknowledged" << false << "101 8.0; 103 ack ph_h"
        << QStringList{"101 ph_h returned > returned unacknowledged",
                       "103 ph_h acknowledged > normal"};
    // Only what still waits for the operator is kept. An acknowledged alarm starts as normal, and
    // if the value is still beyond the limit it is raised as a new alarm that has to be
    // acknowledged again.
    QTest::newRow("acknowledged is not kept: judged anew")
        << false << "0 8.6; 1 ack ph_h"
        << "normal" << false << "101 8.7" << QStringList{"101 ph_h raised > active unacknowledged"};
}

void TestAlarms::waitingForOperatorAcrossRestart()
{
    QFETCH(bool, latching);
    QFETCH(QString, before);
    QFETCH(QString, state);
    QFETCH(bool, latched);
    QFETCH(QString, after);
    QFETCH(QStringList, expected);
    const AlarmDefinitions defs = only({limit(AlarmLimit::H, 8.5, 0, 0s, 0s, latching)});
    const QString tag = QStringLiteral("ph_h");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qev.ini"));
    FakeClock clock;
    clock.current = Start;
    std::optional<AlarmStatus> was;
    {
        AlarmEngine engine(clock);
        engine.setDefinitions(defs);
        QSignalSpy held(&engine, &AlarmEngine::heldChanged);
        run(engine, clock, before);
        // The caller saves the list when this signal comes, so the steps before the restart must
        // have sent it at least once. Without it the list would never reach the file in real use.
        QVERIFY(!held.isEmpty());
        // The list goes through a real settings file: it is written here and read below by a
        // second Settings object on the same path. Anything lost in writing or reading would show
        // up as a wrong state, time or value after the restart.
        Settings store(path);
        saveHeldAlarms(store, engine.held());
        QCOMPARE(store.save(), std::nullopt);
        // This copy has to be taken before the block ends and the engine with it. It is what the
        // restored status is measured against.
        was = engine.status(tag);
    }
    clock.current = Start.addSecs(100);
    AlarmEngine engine(clock);
    engine.setDefinitions(defs, {}, false);
    Recorder rec(engine);
    engine.restoreHeld(loadHeldAlarms(Settings(path)));
    const AlarmStatus now = *engine.status(tag);
    QCOMPARE(AlarmNames::stateName(now.state), state);
    QCOMPARE(now.latched, latched);
    // A kept alarm goes on with its old time and value, not with the time of the restart, Start +
    // 100 s. For the acknowledged row there is nothing to compare: the alarm begins anew as
    // normal, while the old status was still active.
    if (now.state != AlarmState::Normal) {
        QCOMPARE(now.since, was->since);
        QCOMPARE(now.value, was->value);
    }
    // Nobody did anything: no row for the restart.
    QVERIFY(rec.seen.isEmpty());
    run(engine, clock, after);
    QCOMPARE(rec.seen, expected);
}

void TestAlarms::systemAlarmAcrossRestart_data()
{
    // A system condition is told as it changes: one still there after the
    // restart is told again at once, one gone is never told gone.
    QTest::addColumn<bool>("toldAgain");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("still lost: stays active, no row") << true << QStringList{};
    // Restoring alone does not end the alarm, since the condition might yet be told. The first
    // tick, at 101, takes the silence to mean that it is gone, and the return is stamped with that
    // time.
    QTest::newRow("back: returned at the first tick")
        << false << QStringList{"101 line_lost returned > returned unacknowledged"};
}

void TestAlarms::systemAlarmAcrossRestart()
{
    QFETCH(bool, toldAgain);
    QFETCH(QStringList, expected);
    FakeClock clock;
    clock.current = Start;
    QList<HeldAlarm> held;
    {
        AlarmEngine engine(clock);
        engine.setDefinitions(AlarmDefinitions{});
        engine.setCondition(SystemCondition::LineLost, {}, true);
        clock.current = Start.addSecs(3);
        // The condition has held for its 3 s here, and it takes this tick to raise the alarm.
        // Without it the alarm would still be waiting out its delay, and the check below would
        // fail.
        engine.tick();
        QCOMPARE(engine.status(QStringLiteral("line_lost"))->state,
                 AlarmState::ActiveUnacknowledged);
        held = engine.held();
    }
    clock.current = Start.addSecs(100);
    AlarmEngine engine(clock);
    engine.setDefinitions(AlarmDefinitions{}, {}, false);
    Recorder rec(engine);
    engine.restoreHeld(held);
    QCOMPARE(engine.status(QStringLiteral("line_lost"))->state, AlarmState::ActiveUnacknowledged);
    // This has to come before the first tick, which would otherwise return the alarm. Being told
    // again confirms the restored alarm: it does not start a new delay and gives no second raise.
    if (toldAgain)
        engine.setCondition(SystemCondition::LineLost, {}, true);
    clock.current = Start.addSecs(101);
    engine.tick();
    clock.current = Start.addSecs(110);
    // A second, later tick makes sure that the matter is settled by the first: the return is not
    // told twice, and a condition that was told again does not time out.
    engine.tick();
    QCOMPARE(rec.seen, expected);
}

// Runs the tests on a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file and not in a header, so the generated moc code has to be included
// after it.
QTEST_GUILESS_MAIN(TestAlarms)
#include "tst_alarms.moc"
