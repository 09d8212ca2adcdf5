// SPDX-License-Identifier: GPL-3.0-or-later
// The system alarms as the poller's faults make them: the communication
// alarm's on-delay from the exchange that first failed, and a delay that
// runs out between two ticks ending when it runs out.
#include "alarms/alarmengine.h"
#include "alarms/alarmsources.h"
#include "fakeclock.h"
#include "pollingrig.h"
#include "testlocale.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

AlarmState stateOf(const AlarmEngine &engine, const char *tag)
{
    const auto s = engine.status(QString::fromLatin1(tag));
    return s ? s->state : AlarmState::Normal;
}

} // namespace

class TestAlarmSources : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void commOnDelayCountsFromTheFailedExchange_data();
    void commOnDelayCountsFromTheFailedExchange();
    void delayEndsWhenItRunsOut();
};

void TestAlarmSources::commOnDelayCountsFromTheFailedExchange_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("silent") << QByteArray();
    QTest::newRow("no number") << QByteArray("*+0002x.00\r");
}

void TestAlarmSources::commOnDelayCountsFromTheFailedExchange()
{
    // The reply wait passes on the fake clock as the exchange goes: the
    // fault is known only after it, but began when the poll was sent.
    QFETCH(QByteArray, reply);
    PollingRig rig;
    FakeClock clock;
    rig.poller.setClock(&clock);
    AlarmEngine engine(clock);
    engine.setDefinitions(AlarmDefinitions{}, {}, false);
    AlarmSources sources(engine, rig.model, rig.notices);
    rig.model.requestMode(WatchMode::Unattended);
    rig.switchOn(Channel::Ph);
    rig.package.replies['6'] = reply;
    rig.comm.setResponder([&](const QByteArray &command) {
        clock.current = clock.current.addMSecs(40);
        return rig.package(command);
    });

    const QDateTime sent = clock.current;
    rig.poller.PollCycle();
    QTRY_VERIFY(!rig.poller.cycleInProgress());
    QVERIFY(rig.model.moduleFault(Module::Ph));
    QCOMPARE(stateOf(engine, "comm_ph"), AlarmState::Normal);

    // The default on-delay, 5 s, from the send.
    clock.current = sent.addMSecs(4999);
    engine.tick();
    QCOMPARE(stateOf(engine, "comm_ph"), AlarmState::Normal);
    clock.current = sent.addSecs(5);
    engine.tick();
    QCOMPARE(stateOf(engine, "comm_ph"), AlarmState::ActiveUnacknowledged);
}

void TestAlarmSources::delayEndsWhenItRunsOut()
{
    // Nobody ticks the engine here: the delay ends on its own time.
    SystemClock clock;
    AlarmEngine engine(clock);
    AlarmDefinitions defs;
    for (SystemDefinition &s : defs.system) {
        if (s.condition == SystemCondition::CommFault)
            s.onDelay = 1s;
    }
    engine.setDefinitions(defs, {}, false);
    engine.setCondition(SystemCondition::CommFault, Module::Flow, true);
    QCOMPARE(stateOf(engine, "comm_flow"), AlarmState::Normal);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(engine, "comm_flow"), AlarmState::ActiveUnacknowledged,
                              10000);
}

QTEST_MAIN(TestAlarmSources)
#include "tst_alarmsources.moc"
