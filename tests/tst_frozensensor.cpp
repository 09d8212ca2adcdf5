// SPDX-License-Identifier: GPL-3.0-or-later
// A sensor that stopped moving: the frozen alarm over the simulator's stuck
// module, its time on the fake clock (raised after it, not before; back when
// the value moves; never for a channel off or a value stale), and the floor
// each quantity must move by.
#include "alarms/alarmengine.h"
#include "alarms/frozensensors.h"
#include "app/monitor.h"
#include "fakeclock.h"
#include "measure/monitormodel.h"
#include "modsimprocess.h"
#include "pollingrig.h"
#include "scripteddialogs.h"
#include "settings/settings.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

AlarmState stateOf(const AlarmEngine &engine, const QString &tag)
{
    const auto s = engine.status(tag);
    return s ? s->state : AlarmState::Normal;
}

// The program unattended over the simulator, its clock the test's: the line
// runs in real time, the frozen sensors' time only as the test moves it.
struct StuckStation
{
    StuckStation()
        : monitor(MonitorSeams{nullptr,
                               &dialogs,
                               &clock,
                               QStringLiteral(PROGRAM_FOLDER),
                               {},
                               settings.dir.filePath(QStringLiteral("alarms"))})
    {
        QObject::connect(&monitor.timer(MonitorTimer::Read), &QTimer::timeout, &monitor,
                         [this] { ++ticks; });
        QObject::connect(&monitor.alarms(), &AlarmEngine::transition, &monitor.alarms(),
                         [this](const AlarmTransition &t) {
                             if (t.tag.startsWith(QLatin1String("frozen_")))
                                 frozen << t.tag + u' ' + AlarmNames::eventName(t.event);
                         });
    }
    bool start()
    {
        if (!sim.start())
            return false;
        monitor.setUnattendedForRun();
        monitor.start();
        for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm"})
            switchChannel(name, true);
        return QTest::qWaitFor(
            [this] {
                return model().fresh(Quantity::Therm1) && model().fresh(Quantity::Therm2) &&
                       model().fresh(Quantity::PhMillivolts);
            },
            20000);
    }
    void switchChannel(const char *name, bool on)
    {
        monitor.window().findChild<TwoStateButton *>(QString::fromLatin1(name))->setValue(on);
    }
    MonitorModel &model() { return monitor.model(); }
    AlarmState state(const char *tag) const
    {
        return stateOf(const_cast<Monitor &>(monitor).alarms(), QString::fromLatin1(tag));
    }
    // A few polling cycles in real time: readings taken, ticks judged.
    bool cycles(int n)
    {
        const int from = ticks;
        return QTest::qWaitFor([&] { return ticks >= from + n; }, (n + 10) * 1000);
    }
    // The fake clock moved on by `by`, ten minutes at most every two cycles, as time passes
    // while readings keep coming: a drifting value moves within each step.
    bool advance(std::chrono::minutes by)
    {
        while (by > 0min) {
            const auto step = std::min(by, std::chrono::minutes(10));
            clock.current = clock.current.addSecs(std::chrono::seconds(step).count());
            by -= step;
            if (!cycles(2))
                return false;
        }
        return true;
    }

    ModsimProcess sim{1};
    TempSettings settings;
    ScriptedDialogs dialogs;
    FakeClock clock;
    Monitor monitor;
    QStringList frozen;
    int ticks = 0;
};

} // namespace

class TestFrozenSensor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void stuckModuleRaisedAfterItsTime_data();
    void stuckModuleRaisedAfterItsTime();
    void notRaisedWhileNotKnown_data();
    void notRaisedWhileNotKnown();
    void floors_data();
    void floors();
    void switchedOffLikeTheOtherSystemAlarms();
    void unreadValueIsNotFrozen_data();
    void unreadValueIsNotFrozen();
};

void TestFrozenSensor::stuckModuleRaisedAfterItsTime_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("tag");
    QTest::newRow("pH electrode") << "6"
                                  << "frozen_ph_mv";
    QTest::newRow("thermistor 2") << "2"
                                  << "frozen_therm2";
}

void TestFrozenSensor::stuckModuleRaisedAfterItsTime()
{
    QFETCH(QString, address);
    QFETCH(QString, tag);
    StuckStation s;
    QVERIFY(s.start());
    QCOMPARE(s.sim.command(QStringLiteral("stuck ") + address), QStringLiteral("ok"));
    // The last value it moved to is read now, at the fake clock's time.
    QVERIFY(s.cycles(3));

    QVERIFY(s.advance(29min));
    QCOMPARE(s.state(qPrintable(tag)), AlarmState::Normal);
    QVERIFY(s.advance(2min));
    QTRY_COMPARE_WITH_TIMEOUT(s.state(qPrintable(tag)), AlarmState::ActiveUnacknowledged, 10000);
    const auto status = s.monitor.alarms().status(tag);
    QCOMPARE(status->priority, AlarmPriority::Medium);

    // It moves again: the alarm returns, waiting for an acknowledgement.
    QCOMPARE(s.sim.command(QStringLiteral("clear ") + address), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.state(qPrintable(tag)), AlarmState::ReturnedUnacknowledged, 10000);
    // The others drifted all along: only this one froze.
    QCOMPARE(s.frozen,
             (QStringList{tag + QStringLiteral(" raised"), tag + QStringLiteral(" returned")}));
}

void TestFrozenSensor::notRaisedWhileNotKnown_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("channel off") << "off";
    QTest::newRow("value stale") << "stale";
}

void TestFrozenSensor::notRaisedWhileNotKnown()
{
    // A channel switched off reads nothing, and a module that gives nothing
    // leaves a stale value: neither is a sensor seen not to move. Whatever
    // time passes then does not count towards the alarm afterwards either.
    QFETCH(QString, why);
    StuckStation s;
    QVERIFY(s.start());
    QCOMPARE(s.sim.command(QStringLiteral("stuck 2")), QStringLiteral("ok"));
    QVERIFY(s.cycles(3));
    QVERIFY(s.advance(20min));
    if (why == QLatin1String("off")) {
        s.switchChannel("cwbTherm", false);
        QTRY_VERIFY(!s.model().channelOn(Channel::Therm));
    } else {
        QCOMPARE(s.sim.command(QStringLiteral("fault 2 silent")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(s.model().stale(Quantity::Therm2), 20000);
    }
    QVERIFY(s.advance(40min));
    QCOMPARE(s.state("frozen_therm2"), AlarmState::Normal);

    // Back, still stuck: its time starts again from its first reading.
    if (why == QLatin1String("off")) {
        s.switchChannel("cwbTherm", true);
    } else {
        QCOMPARE(s.sim.command(QStringLiteral("fault 2 none")), QStringLiteral("ok"));
        QCOMPARE(s.sim.command(QStringLiteral("stuck 2")), QStringLiteral("ok"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        s.model().fresh(Quantity::Therm2) && !s.model().stale(Quantity::Therm2), 20000);
    QVERIFY(s.advance(25min));
    QCOMPARE(s.state("frozen_therm2"), AlarmState::Normal);
    QVERIFY(s.advance(10min));
    QTRY_COMPARE_WITH_TIMEOUT(s.state("frozen_therm2"), AlarmState::ActiveUnacknowledged, 10000);
}

void TestFrozenSensor::floors_data()
{
    // Readings at the start, then the later ones 20 minutes on; judged 11
    // minutes after those (31 after the first): frozen only when none of
    // them left the floor around the first.
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<QList<double>>("later");
    QTest::addColumn<int>("minutes"); // the quantity's time in the store; 0: none stored
    QTest::addColumn<bool>("frozen");
    QTest::newRow("mV at the floor")
        << Quantity::PhMillivolts << QList<double>{100.1, 99.9} << 0 << true;
    QTest::newRow("mV beyond") << Quantity::PhMillivolts << QList<double>{100.11} << 0 << false;
    QTest::newRow("mV creeping past it")
        << Quantity::PhMillivolts << QList<double>{100.06, 100.12} << 0 << false;
    QTest::newRow("thermistor at the floor")
        << Quantity::Therm1 << QList<double>{100.01, 99.99} << 0 << true;
    QTest::newRow("thermistor beyond") << Quantity::Therm3 << QList<double>{100.02} << 0 << false;
    QTest::newRow("flow at rest is no fault")
        << Quantity::FlowLpm << QList<double>{100.0} << 0 << false;
    QTest::newRow("pH follows its millivolts")
        << Quantity::Ph << QList<double>{100.0} << 0 << false;
    QTest::newRow("longer time stored") << Quantity::Therm2 << QList<double>{100.0} << 40 << false;
    QTest::newRow("shorter time stored")
        << Quantity::PhMillivolts << QList<double>{100.11} << 10 << true;
}

void TestFrozenSensor::floors()
{
    QFETCH(Quantity, quantity);
    QFETCH(QList<double>, later);
    QFETCH(int, minutes);
    QFETCH(bool, frozen);
    TempSettings settings;
    Settings store;
    if (minutes > 0)
        store.setValue(SettingKeys::frozenMinutes(quantitySpec(quantity).topicKey), minutes);
    PollingRig rig;
    FakeClock clock;
    AlarmEngine engine(clock);
    engine.setDefinitions(AlarmDefinitions{}, {}, false);
    FrozenSensors sensors(engine, rig.model, clock);
    sensors.load(store);
    for (Channel c : {Channel::Ph, Channel::Therm, Channel::Flow})
        rig.switchOn(c);
    QVERIFY(rig.model.channelOn(channelOf(quantity)));

    sensors.readingAccepted(quantity, 100.0);
    clock.current = clock.current.addSecs(20 * 60);
    for (double v : later)
        sensors.readingAccepted(quantity, v);
    clock.current = clock.current.addSecs(11 * 60);
    sensors.tick();
    engine.tick();
    const QString tag = AlarmEngine::systemTag(SystemCondition::Frozen, quantity);
    QCOMPARE(stateOf(engine, tag), frozen ? AlarmState::ActiveUnacknowledged : AlarmState::Normal);
}

void TestFrozenSensor::switchedOffLikeTheOtherSystemAlarms()
{
    PollingRig rig;
    FakeClock clock;
    AlarmEngine engine(clock);
    AlarmDefinitions defs;
    for (SystemDefinition &s : defs.system) {
        if (s.condition == SystemCondition::Frozen) {
            QCOMPARE(s.priority, AlarmPriority::Medium);
            QVERIFY(s.enabled);
            s.enabled = false;
        }
    }
    engine.setDefinitions(defs, {}, false);
    FrozenSensors sensors(engine, rig.model, clock);
    rig.switchOn(Channel::Ph);
    sensors.readingAccepted(Quantity::PhMillivolts, 100.0);
    clock.current = clock.current.addSecs(31 * 60);
    sensors.readingAccepted(Quantity::PhMillivolts, 100.0);
    sensors.tick();
    engine.tick();
    QVERIFY(!engine.status(QStringLiteral("frozen_ph_mv")));
    QVERIFY(engine.activeSet().isEmpty());
}

void TestFrozenSensor::unreadValueIsNotFrozen_data()
{
    QTest::addColumn<bool>("read");
    QTest::newRow("read each cycle") << true;
    QTest::newRow("no reading since") << false;
}

void TestFrozenSensor::unreadValueIsNotFrozen()
{
    // Attended, a module that stops answering leaves nothing stale: its
    // last value is not a frozen sensor once a few cycles bring nothing.
    QFETCH(bool, read);
    PollingRig rig;
    FakeClock clock;
    AlarmEngine engine(clock);
    engine.setDefinitions(AlarmDefinitions{}, {}, false);
    FrozenSensors sensors(engine, rig.model, clock);
    rig.switchOn(Channel::Therm);
    QVERIFY(!rig.model.stale(Quantity::Therm1));
    sensors.readingAccepted(Quantity::Therm1, 20.0);
    for (int cycle = 0; cycle < 31 * 60; cycle += 10) {
        clock.current = clock.current.addSecs(10);
        if (read)
            sensors.readingAccepted(Quantity::Therm1, 20.0);
        sensors.tick();
    }
    engine.tick();
    QCOMPARE(stateOf(engine, QStringLiteral("frozen_therm1")),
             read ? AlarmState::ActiveUnacknowledged : AlarmState::Normal);
}

QTEST_MAIN(TestFrozenSensor)
#include "tst_frozensensor.moc"
