// SPDX-License-Identifier: GPL-3.0-or-later
// The watch mode and the age of the values, as the model keeps them.
#include "measure/monitormodel.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QDateTime T0(QDate(2026, 12, 16), QTime(3, 0, 0));

struct Rig
{
    MeasurementRecord record;
    MonitorModel model{record};
    int tick = 0;
    void cycle() { model.cycleTicked(T0.addSecs(++tick)); }
    Rig()
    {
        for (Channel c : {Channel::Flow, Channel::Ph, Channel::Therm})
            model.setChannel(c, true);
    }
    void unattended()
    {
        model.requestMode(WatchMode::Unattended);
        model.applyRequestedMode();
    }
};
} // namespace

class TestWatchMode : public QObject
{
    Q_OBJECT

private slots:
    void valueStaysFreshForTwoCycles_data();
    void valueStaysFreshForTwoCycles();
    void attendedCountsEverythingFresh();
    void requestTakesEffectWhenApplied();
    void backToAttendedClearsTheFaults();
    void channelSwitchedOffIsStale();
    void switchedOnChannelHasItsFirstCycles_data();
    void switchedOnChannelHasItsFirstCycles();
};

void TestWatchMode::valueStaysFreshForTwoCycles_data()
{
    QTest::addColumn<int>("cyclesWithout"); // ticks since the reading
    QTest::addColumn<bool>("fresh");
    QTest::newRow("the cycle it came in") << 0 << true;
    QTest::newRow("one cycle") << 1 << true;
    QTest::newRow("two cycles") << 2 << true;
    QTest::newRow("three cycles") << 3 << false;
    QTest::newRow("a day") << 86400 << false;
}

void TestWatchMode::valueStaysFreshForTwoCycles()
{
    QFETCH(int, cyclesWithout);
    QFETCH(bool, fresh);
    Rig r;
    r.unattended();
    r.cycle();
    r.model.readingAccepted(Quantity::Therm2, T0.addSecs(r.tick));
    for (int i = 0; i < cyclesWithout; ++i)
        r.cycle();
    QCOMPARE(r.model.fresh(Quantity::Therm2), fresh);
    QCOMPARE(r.model.lastAccepted(Quantity::Therm2), T0.addSecs(1));
    // Never read at all: stale from the start.
    QVERIFY(!r.model.fresh(Quantity::Therm1));
    QVERIFY(!r.model.lastAccepted(Quantity::Therm1));
}

void TestWatchMode::attendedCountsEverythingFresh()
{
    Rig r;
    for (int i = 0; i < 5; ++i)
        r.cycle();
    for (const QuantitySpec &q : Quantities)
        QVERIFY(r.model.fresh(q.quantity));
    // Going unattended tells what is stale at once.
    QSignalSpy told(&r.model, &MonitorModel::freshnessChanged);
    r.unattended();
    QCOMPARE(told.size(), int(QuantityCount));
    QCOMPARE(told.first().at(1).toBool(), false);
}

void TestWatchMode::requestTakesEffectWhenApplied()
{
    Rig r;
    QSignalSpy changed(&r.model, &MonitorModel::modeChanged);
    r.model.requestMode(WatchMode::Unattended);
    QCOMPARE(r.model.requestedMode(), WatchMode::Unattended);
    QCOMPARE(r.model.mode(), WatchMode::Attended);
    QVERIFY(changed.isEmpty());
    r.model.applyRequestedMode();
    QCOMPARE(r.model.mode(), WatchMode::Unattended);
    QCOMPARE(changed.size(), 1);
    // Applying again with nothing asked for changes nothing.
    r.model.applyRequestedMode();
    QCOMPARE(changed.size(), 1);
}

void TestWatchMode::backToAttendedClearsTheFaults()
{
    Rig r;
    r.unattended();
    r.model.setModuleFault(Module::Ph, true);
    r.model.setModuleFault(Module::Therm3, true);
    QCOMPARE(r.model.modulesInFault().size(), 2);
    QSignalSpy faults(&r.model, &MonitorModel::moduleFaultChanged);
    r.model.requestMode(WatchMode::Attended);
    r.model.applyRequestedMode();
    QVERIFY(r.model.modulesInFault().isEmpty());
    QCOMPARE(faults.size(), 2);
}

// The operator switched the thermistors off: their last values are no news,
// however young they are.
void TestWatchMode::channelSwitchedOffIsStale()
{
    Rig r;
    r.unattended();
    r.cycle();
    r.model.readingAccepted(Quantity::Therm1, T0.addSecs(r.tick));
    r.model.readingAccepted(Quantity::FlowHz, T0.addSecs(r.tick));
    QVERIFY(r.model.fresh(Quantity::Therm1));
    QSignalSpy told(&r.model, &MonitorModel::freshnessChanged);
    r.model.setChannel(Channel::Therm, false);
    QVERIFY(!r.model.fresh(Quantity::Therm1));
    QVERIFY(r.model.fresh(Quantity::FlowHz));
    bool thermistorTold = false;
    for (const QList<QVariant> &args : told)
        thermistorTold = thermistorTold ||
                         (args.at(0).value<Quantity>() == Quantity::Therm1 && !args.at(1).toBool());
    QVERIFY(thermistorTold);
}

void TestWatchMode::switchedOnChannelHasItsFirstCycles_data()
{
    QTest::addColumn<int>("channel");  // switched off a while, then on
    QTest::addColumn<int>("quantity"); // its last value long gone
    QTest::addColumn<bool>("readEachCycle");
    QTest::addColumn<int>("cyclesAllowed"); // not stale for these, nothing coming
    QTest::newRow("its own value")
        << int(Channel::Ph) << int(Quantity::PhMillivolts) << false << MonitorModel::FreshCycles;
    QTest::newRow("a thermistor") << int(Channel::Therm) << int(Quantity::Therm1) << false
                                  << MonitorModel::FreshCycles;
    // The pH, read each cycle, counts as fresh only at a fresh temperature:
    // the first comes the cycle after the thermistors' first reading.
    QTest::newRow("the thermistors, for the pH")
        << int(Channel::Therm) << int(Quantity::Ph) << true << MonitorModel::FreshCycles + 1;
}

void TestWatchMode::switchedOnChannelHasItsFirstCycles()
{
    QFETCH(int, channel);
    QFETCH(int, quantity);
    QFETCH(bool, readEachCycle);
    QFETCH(int, cyclesAllowed);
    const auto c = Channel(channel);
    const auto q = Quantity(quantity);
    Rig r;
    r.unattended();
    r.model.readingAccepted(q, T0);
    r.model.setChannel(c, false);
    const auto read = [&] {
        if (readEachCycle)
            r.model.readingAccepted(q, T0.addSecs(r.tick));
    };
    for (int i = 0; i < 5; ++i) {
        r.cycle();
        read();
    }
    r.model.setChannel(c, true);
    QVERIFY(!r.model.stale(q));
    // Judged as each tick tells it, before the cycle's readings.
    for (int i = 0; i < cyclesAllowed; ++i) {
        r.cycle();
        QVERIFY2(!r.model.stale(q), qPrintable(QString::number(i + 1)));
        read();
    }
    r.cycle();
    QVERIFY(r.model.stale(q));
}

QTEST_GUILESS_MAIN(TestWatchMode)
#include "tst_watchmode.moc"
