// SPDX-License-Identifier: GPL-3.0-or-later
// The polling cycle across cycles and channels, over a scripted port without a
// window: a closed port, limits, the totaliser, lags, overlapping cycles, boxes
// mid-cycle, and who hears the readings.
#include "core/apptexts.h"
#include "pollingrig.h"
#include "syncwait.h"
#include "testlocale.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

// Runs the poller against a scripted port and checks the commands it sends, the read-outs it fills
// and the boxes and switch-offs that follow. init() builds a fresh rig before each test and
// cleanup() drops it, so replies, record and log do not pass from one test to the next. A test
// scripts replies by module digit, switches channels on, then runs whole cycles with cycle() or
// calls PollCycle() itself to look at one halfway. Channels go in the order flow, pH, thermistors,
// and the expected logs and values depend on it.
class TestPollingCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void init();
    void cleanup();
    void closedPortCycleWithAllChannelsOn();
    void flowAboveLimitShowsZeroAndKeepsTotal();
    void totaliserResetWhileFlowIsOff();
    void phTemperatureLagsTwoCycles();
    void onlyExactlyMinusOneCountsAsOn();
    void secondCycleDuringAReplyWaitIsSkipped();
    void boxInMidCycleHoldsTheRestUntilOk();
    void cancelledWhileWaitingSendsNothingMore();
    void listenerHearsAcceptedReadings();

private:
    void switchOn(Channel c) { m_r->switchOn(c); }

    std::unique_ptr<PollingRig> m_r;
};

void TestPollingCycle::init()
{
    m_r = std::make_unique<PollingRig>();
    // Qt Test leaves out the test body when a check in init() fails, so no test starts on a port
    // that did not open.
    QVERIFY(m_r->comm.isOpen());
}

void TestPollingCycle::cleanup()
{
    m_r.reset();
}

void TestPollingCycle::closedPortCycleWithAllChannelsOn()
{
    m_r->comm.close();
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);
    cycle(m_r->poller);

    const QString closed = QStringLiteral("Port Not open");
    // For each request the port's refusal comes first, then the module's message. The three
    // thermistors are all tried before their channel goes off, so that block has six lines and a
    // single switch-off.
    QCOMPARE(m_r->display.log, (QStringList{closed, "NO VALID RETURN FROM FLOW MODULE", "off: Flow",
                                            closed, "NO VALID RETURN FROM pH MODULE", "off: Ph",
                                            closed, "No valid return from thermistor 1", closed,
                                            "No valid return from thermistor 2", closed,
                                            "No valid return from thermistor 3", "off: Therm"}));
    QCOMPARE(m_r->dialogs.messages.at(0).title, QStringLiteral("Port Failure"));
    QCOMPARE(m_r->dialogs.messages.at(1).title, QStringLiteral("Kolmira qev "));

    // The failed cycle switched the channels off, so the next one has nothing to ask. The log is
    // emptied first so that any new entry shows.
    m_r->display.log.clear();
    cycle(m_r->poller);
    QVERIFY(m_r->display.log.isEmpty());
}

void TestPollingCycle::flowAboveLimitShowsZeroAndKeepsTotal()
{
    switchOn(Channel::Flow);
    cycle(m_r->poller); // 1000 Hz
    // Just 0.01 Hz over the highest reading accepted. Rate and frequency drop to 0, while the 1000
    // pulses of the first cycle stay in the total and its 0.14 litres stay on show.
    m_r->package.replies['5'] = "*+90000.01\r";
    cycle(m_r->poller);
    QCOMPARE(m_r->display.readouts[Readout::Hz], QStringLiteral("0"));
    QCOMPARE(m_r->display.readouts[Readout::LitersPerMin], QStringLiteral("0"));
    QCOMPARE(m_r->display.readouts[Readout::Liters], QStringLiteral("0.14"));
    QCOMPARE(m_r->rec.PulseTotal, 1000.0);

    // Exactly 90000 still counts, so the limit itself is allowed. The expected figures fit 6900
    // pulses per litre: 90000 / 6900 * 60 = 782.61 litres a minute.
    m_r->package.replies['5'] = "*+90000.00\r";
    cycle(m_r->poller);
    QCOMPARE(m_r->display.readouts[Readout::LitersPerMin], QStringLiteral("782.61"));
}

void TestPollingCycle::totaliserResetWhileFlowIsOff()
{
    switchOn(Channel::Flow);
    cycle(m_r->poller);
    cycle(m_r->poller);
    // Two cycles of 1000 pulses: 2000 / 6900 = 0.29 litres.
    QCOMPARE(m_r->display.readouts[Readout::Liters], QStringLiteral("0.29"));
    m_r->poller.ChannelSwitched(Channel::Flow, false);
    m_r->poller.ResetTotaliser();
    QCOMPARE(m_r->rec.PulseTotal, 0.0);
    // The reset blanks the read-out instead of showing 0, and it works with the channel off.
    QCOMPARE(m_r->display.readouts[Readout::Liters], QString());
    cycle(m_r->poller); // off: nothing read
    QCOMPARE(m_r->display.readouts[Readout::Liters], QString());

    // 690 pulses make 0.1 litres only if the count starts again from 0; with the earlier 2000 kept
    // it would be 0.39.
    m_r->package.replies['5'] = "*+00690.00\r";
    switchOn(Channel::Flow);
    cycle(m_r->poller);
    QCOMPARE(m_r->display.readouts[Readout::Liters], QStringLiteral("0.1"));
}

// The pH is worked out before the thermistors are read, and with the temperature held from before.
// The 25 degrees read late in cycle 1 reach the Temp read-out in cycle 2 and the pH value in cycle
// 3. Moving either step within the cycle changes these numbers.
void TestPollingCycle::phTemperatureLagsTwoCycles()
{
    m_r->package.replies['1'] = "*+00025.00\r";
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);

    cycle(m_r->poller);
    QCOMPARE(m_r->display.readouts[Readout::pH], QStringLiteral("7.9029")); // at 0 degrees
    QCOMPARE(m_r->display.readouts[Readout::Temp], QStringLiteral("0"));

    cycle(m_r->poller);
    QCOMPARE(m_r->display.readouts[Readout::pH], QStringLiteral("7.9029")); // still 0 degrees
    QCOMPARE(m_r->display.readouts[Readout::Temp], QStringLiteral("25"));

    cycle(m_r->poller);
    QCOMPARE(m_r->display.readouts[Readout::pH], QStringLiteral("7.8272")); // now 25 degrees
}

void TestPollingCycle::onlyExactlyMinusOneCountsAsOn()
{
    // Both values are non-zero, so a plain truth test on either flag would send a command and fail
    // the check.
    m_r->rec.FlowOn = 1;
    m_r->rec.PhOn = -2;
    cycle(m_r->poller);
    QVERIFY(m_r->comm.sent().isEmpty());
}

void TestPollingCycle::secondCycleDuringAReplyWaitIsSkipped()
{
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    // Called directly, because PollCycle() returns while the reply is still awaited, which is the
    // moment this test needs.
    m_r->poller.PollCycle();
    // Back in the event loop with the flow module's reply awaited.
    QVERIFY(m_r->poller.cycleInProgress());
    QCOMPARE(m_r->comm.commands().size(), 1);
    m_r->poller.PollCycle(); // the next tick falls due now: skipped
    QCOMPARE(m_r->comm.commands().size(), 1);
    turnEventLoopUntil([this] { return !m_r->poller.cycleInProgress(); });
    // One command per channel: the skipped tick neither repeated the flow request nor cut the
    // running cycle short.
    QCOMPARE(m_r->comm.commands(), (QList<QByteArray>{"$5RD\r", "$6RD\r"}));
    QCOMPARE(m_r->display.readouts.value(Readout::mV), QStringLiteral("2800"));
}

void TestPollingCycle::boxInMidCycleHoldsTheRestUntilOk()
{
    m_r->package.replies['5'] = QByteArray(); // the flow module is silent
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);
    // Starts at -1 so that the check for 0 fails if no box was ever shown.
    qsizetype sentWhileOpen = -1;
    m_r->dialogs.onMessage = [this, &sentWhileOpen](const QString &text) {
        // Logging the box's text here puts it in one list with the switch-offs, which shows that
        // the channel goes off only after the box is closed.
        m_r->display.log << text;
        // The operator takes a while; the read timer ticks meanwhile in the
        // box's own event loop.
        const qsizetype before = m_r->comm.commands().size();
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [this] { m_r->poller.PollCycle(); });
        ticker.start(10);
        QEventLoop box;
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
        sentWhileOpen = m_r->comm.commands().size() - before;
    };
    cycle(m_r->poller);
    QCOMPARE(sentWhileOpen, 0);
    // After OK: the flow channel went off, then the rest of the same cycle.
    QCOMPARE(m_r->display.log, (QStringList{AppTexts::FlowFail, "off: Flow"}));
    QCOMPARE(m_r->comm.commands(),
             (QList<QByteArray>{"$5RD\r", "$6RD\r", "$1RD\r", "$2RD\r", "$3RD\r"}));
    QCOMPARE(m_r->display.readouts.value(Readout::Therm3), QStringLiteral("23.5"));
}

void TestPollingCycle::cancelledWhileWaitingSendsNothingMore()
{
    switchOn(Channel::Therm);
    m_r->poller.PollCycle();
    QVERIFY(m_r->link.leased());
    m_r->endPoller(); // the program ends while a reply is awaited
    QVERIFY(!m_r->link.leased());
    // The wait runs the event loop, so a timer that had survived the cancel would get its chance
    // to send the next command.
    QTest::qWait(150); // the cancelled wait's timer would have fired by now
    QCOMPARE(m_r->comm.commands(), QList<QByteArray>{"$1RD\r"});
    QVERIFY(m_r->display.readouts.isEmpty());
}

namespace {
struct HeardReadings : ReadingListener
{
    void readingAccepted(Quantity q, double v) override { heard << qMakePair(q, v); }
    void cycleFinished(const CycleReadings &c) override { cycles << c; }
    QList<QPair<Quantity, double>> heard;
    QList<CycleReadings> cycles;
};
} // namespace

void TestPollingCycle::listenerHearsAcceptedReadings()
{
    HeardReadings listener;
    m_r->poller.setListener(&listener, nullptr);
    // A reply without digits ends the thermistors' turn: thermistor 1 is kept, 2 and 3 stay unread
    // in this cycle.
    m_r->package.replies['2'] = "*+\r"; // thermistors 2 and 3 wait for the next cycle
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);
    cycle(m_r->poller);
    // The list compares doubles exactly, so the listener must get the rounded figures: 8.7, not
    // 8.6957. The pH temperature is still 0, as in any first cycle.
    const QList<QPair<Quantity, double>> expected{
        {Quantity::FlowHz, 1000},       {Quantity::FlowLpm, 8.7}, {Quantity::TotalLiters, 0.14},
        {Quantity::PhMillivolts, 2800}, {Quantity::Ph, 7.9029},   {Quantity::PhTemp, 0},
        {Quantity::Therm1, 21.5}};
    QCOMPARE(listener.heard, expected);
    QCOMPARE(listener.cycles.size(), 1);
    const CycleReadings &c = listener.cycles.first();
    QCOMPARE(c[Quantity::Ph], std::optional<double>(7.9029));
    QCOMPARE(c[Quantity::Therm1], std::optional<double>(21.5));
    // Tests whether a value is there, not whether it is zero: a reading of 0 counts as accepted.
    QVERIFY(!c[Quantity::Therm2] && !c[Quantity::Therm3]);
    QVERIFY(c.at.isValid());

    // A cycle that accepts nothing is not told.
    m_r->package = Package();
    m_r->package.replies['5'] = "*+\r";
    m_r->package.replies['6'] = "*+\r";
    // Spoiling thermistor 1 is enough. The fresh package gives thermistor 3 a good reply again, so
    // the cycle would be told if the turn went on past the first failure.
    m_r->package.replies['1'] = "*+\r";
    cycle(m_r->poller);
    QCOMPARE(listener.cycles.size(), 1);
}

QTEST_GUILESS_MAIN(TestPollingCycle)
#include "tst_pollingcycle.moc"
