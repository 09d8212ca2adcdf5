// SPDX-License-Identifier: GPL-3.0-or-later
// The polling cycle over a scripted port, without a window.
#include "apptexts.h"
#include "fakeserialcomm.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/polling.h"
#include "recordingdisplay.h"
#include "scripteddialogs.h"
#include "syncwait.h"
#include "testlocale.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace {

// A module package on the fake port: each address answers with its scripted
// bytes ("" for silence), so a test states only what differs.
struct Package
{
    QMap<char, QByteArray> replies{{'1', "*+00021.50\r"},
                                   {'2', "*+00022.50\r"},
                                   {'3', "*+00023.50\r"},
                                   {'5', "*+01000.00\r"},
                                   {'6', "*+02800.00\r"}};
    QByteArray operator()(const QByteArray &command) const
    {
        return command.size() == 5 ? replies.value(command.at(1)) : QByteArray();
    }
};

} // namespace

class TestPolling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void init();
    void cleanup();
    void allSwitchesOffSendsNothing();
    void flowOutcomes_data();
    void flowOutcomes();
    void phOutcomes_data();
    void phOutcomes();
    void thermistorOutcomes_data();
    void thermistorOutcomes();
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
    void switchOn(Channel c) { m_poller->ChannelSwitched(c, true); }

    std::unique_ptr<MeasurementRecord> m_rec;
    std::unique_ptr<FakeSerialComm> m_comm;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<RecordingDisplay> m_display;
    std::unique_ptr<Poller> m_poller;
    Package m_package;
};

void TestPolling::init()
{
    m_rec = std::make_unique<MeasurementRecord>();
    m_rec->PhOffset = StartupPhOffset;
    m_rec->PhSlope = StartupPhSlope;
    m_rec->ThermSelect = 1;
    m_comm = std::make_unique<FakeSerialComm>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_link = std::make_unique<SerialLink>(*m_comm, *m_dialogs);
    m_display = std::make_unique<RecordingDisplay>();
    m_poller = std::make_unique<Poller>(*m_rec, *m_link, *m_display, *m_dialogs);
    m_package = Package();
    // The messages and switch-offs in the order the operator sees them.
    m_dialogs->onMessage = [this](const QString &text) { m_display->log << text; };
    QVERIFY(m_comm->open().ok());
    m_comm->setResponder([this](const QByteArray &c) { return m_package(c); });
}

void TestPolling::cleanup()
{
    m_poller.reset();
    m_display.reset();
    m_link.reset();
    m_dialogs.reset();
    m_comm.reset();
    m_rec.reset();
}

void TestPolling::allSwitchesOffSendsNothing()
{
    const MeasurementRecord before = *m_rec;
    cycle(*m_poller);
    QVERIFY(m_comm->sent().isEmpty());
    QVERIFY(m_display->readouts.isEmpty());
    QCOMPARE(m_rec->PulseTotal, before.PulseTotal);
}

void TestPolling::flowOutcomes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("hz");
    QTest::addColumn<QString>("perMinute");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("stillOn");

    QTest::newRow("value") << QByteArray("*+01000.00\r") << QStringList{} << "1000"
                           << "8.7"
                           << "0.14" << true;
    QTest::newRow("empty field") << QByteArray("*+\r") << QStringList{} << "000"
                                 << "000"
                                 << "000" << true;
    QTest::newRow("no number") << QByteArray("*+0A00x.00\r") << QStringList{} << "000"
                               << "000"
                               << "000" << true;
    QTest::newRow("no valid reply")
        << QByteArray("?5\r") << QStringList{"NO VALID RETURN FROM FLOW MODULE", "off: Flow"} << ""
        << ""
        << "" << false;
    QTest::newRow("silence") << QByteArray()
                             << QStringList{"NO VALID RETURN FROM FLOW MODULE", "off: Flow"} << ""
                             << ""
                             << "" << false;
}

void TestPolling::flowOutcomes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, events);
    QFETCH(QString, hz);
    QFETCH(QString, perMinute);
    QFETCH(QString, total);
    QFETCH(bool, stillOn);

    // "000" stands for the design text: nothing written.
    for (Readout r : {Readout::Hz, Readout::LitersPerMin, Readout::Liters})
        m_display->readouts[r] = QStringLiteral("000");
    m_package.replies['5'] = reply;
    switchOn(Channel::Flow);
    cycle(*m_poller);

    QCOMPARE(m_display->log, events);
    QCOMPARE(m_display->readouts[Readout::Hz], hz);
    QCOMPARE(m_display->readouts[Readout::LitersPerMin], perMinute);
    QCOMPARE(m_display->readouts[Readout::Liters], total);
    QCOMPARE(isOn(m_rec->FlowOn), stillOn);
    QCOMPARE(m_comm->commands(), QList<QByteArray>{"$5RD\r"});
    if (stillOn && hz == QStringLiteral("1000")) {
        QCOMPARE(m_display->bars[Bar::Flow], 8.7);
        QCOMPARE(m_display->bars[Bar::Liters], 0.14);
    }
    if (!stillOn) {
        QCOMPARE(m_display->bars[Bar::Flow], 0.0);
        QCOMPARE(m_rec->PulseTotal, 0.0);
    }
    for (const auto &m : m_dialogs->messages)
        QCOMPARE(m.title, QStringLiteral("Kolmira qev "));
}

void TestPolling::phOutcomes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("mV");
    QTest::addColumn<QString>("pH");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<double>("phTemp"); // in the record; 0 before the read

    QTest::newRow("value") << QByteArray("*+02800.00\r") << QStringList{} << "2800"
                           << "7.9029"
                           << "21.5" << 21.5;
    QTest::newRow("empty field") << QByteArray("*\r") << QStringList{} << "000"
                                 << "000"
                                 << "000" << 0.0;
    QTest::newRow("no number") << QByteArray("*+28O0.00\r") << QStringList{} << "000"
                               << "000"
                               << "000" << 0.0;
    QTest::newRow("no valid reply")
        << QByteArray("*+02800.00\r\n") << QStringList{"NO VALID RETURN FROM pH MODULE", "off: Ph"}
        << ""
        << ""
        << "" << 0.0;
}

void TestPolling::phOutcomes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, events);
    QFETCH(QString, mV);
    QFETCH(QString, pH);
    QFETCH(QString, temp);
    QFETCH(double, phTemp);

    for (Readout r : {Readout::mV, Readout::pH, Readout::Temp})
        m_display->readouts[r] = QStringLiteral("000");
    m_rec->Therm1 = 21.5;
    m_package.replies['6'] = reply;
    switchOn(Channel::Ph);
    cycle(*m_poller);

    QCOMPARE(m_display->log, events);
    QCOMPARE(m_display->readouts[Readout::mV], mV);
    QCOMPARE(m_display->readouts[Readout::pH], pH);
    QCOMPARE(m_display->readouts[Readout::Temp], temp);
    // Only an accepted reading refreshes the temperature the next pH uses.
    QCOMPARE(m_rec->PhTemp, phTemp);
}

void TestPolling::thermistorOutcomes_data()
{
    QTest::addColumn<QByteArray>("reply1");
    QTest::addColumn<QByteArray>("reply3");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("readouts");
    QTest::addColumn<bool>("stillOn");

    const QList<QByteArray> all{"$1RD\r", "$2RD\r", "$3RD\r"};
    QTest::newRow("all answer") << QByteArray("*+00021.50\r") << QByteArray("*+00023.50\r") << all
                                << QStringList{} << QStringList{"21.5", "22.5", "23.5"} << true;
    QTest::newRow("thermistor 1 empty field")
        << QByteArray("*+\r") << QByteArray("*+00023.50\r") << QList<QByteArray>{"$1RD\r"}
        << QStringList{} << QStringList{"000", "000", "000"} << true;
    QTest::newRow("thermistor 1 no valid reply")
        << QByteArray("TIMEOUT") << QByteArray("*+00023.50\r") << all
        << QStringList{"No valid return from thermistor 1"} << QStringList{"000", "22.5", "23.5"}
        << true;
    QTest::newRow("thermistor 3 no valid reply")
        << QByteArray("*+00021.50\r") << QByteArray("?3\r") << all
        << QStringList{"No valid return from thermistor 3", "off: Therm"} << QStringList{"", "", ""}
        << false;
}

void TestPolling::thermistorOutcomes()
{
    QFETCH(QByteArray, reply1);
    QFETCH(QByteArray, reply3);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, events);
    QFETCH(QStringList, readouts);
    QFETCH(bool, stillOn);

    for (Readout r : {Readout::Therm1, Readout::Therm2, Readout::Therm3})
        m_display->readouts[r] = QStringLiteral("000");
    m_package.replies['1'] = reply1;
    m_package.replies['3'] = reply3;
    switchOn(Channel::Therm);
    cycle(*m_poller);

    QCOMPARE(m_comm->commands(), commands);
    QCOMPARE(m_display->log, events);
    QCOMPARE(
        (QStringList{m_display->readouts[Readout::Therm1], m_display->readouts[Readout::Therm2],
                     m_display->readouts[Readout::Therm3]}),
        readouts);
    QCOMPARE(isOn(m_rec->ThermOn), stillOn);
    if (!stillOn) {
        // The readings stay in the record; only the display is blanked.
        QCOMPARE(m_rec->Therm1, 21.5);
        QCOMPARE(m_display->bars[Bar::Therm1], 0.0);
    }
}

void TestPolling::closedPortCycleWithAllChannelsOn()
{
    m_comm->close();
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);
    cycle(*m_poller);

    const QString closed = QStringLiteral("Port Not open");
    QCOMPARE(m_display->log, (QStringList{closed, "NO VALID RETURN FROM FLOW MODULE", "off: Flow",
                                          closed, "NO VALID RETURN FROM pH MODULE", "off: Ph",
                                          closed, "No valid return from thermistor 1", closed,
                                          "No valid return from thermistor 2", closed,
                                          "No valid return from thermistor 3", "off: Therm"}));
    QCOMPARE(m_dialogs->messages.at(0).title, QStringLiteral("Port Failure"));
    QCOMPARE(m_dialogs->messages.at(1).title, QStringLiteral("Kolmira qev "));

    m_display->log.clear();
    cycle(*m_poller);
    QVERIFY(m_display->log.isEmpty());
}

void TestPolling::flowAboveLimitShowsZeroAndKeepsTotal()
{
    switchOn(Channel::Flow);
    cycle(*m_poller); // 1000 Hz
    m_package.replies['5'] = "*+90000.01\r";
    cycle(*m_poller);
    QCOMPARE(m_display->readouts[Readout::Hz], QStringLiteral("0"));
    QCOMPARE(m_display->readouts[Readout::LitersPerMin], QStringLiteral("0"));
    QCOMPARE(m_display->readouts[Readout::Liters], QStringLiteral("0.14"));
    QCOMPARE(m_rec->PulseTotal, 1000.0);

    m_package.replies['5'] = "*+90000.00\r";
    cycle(*m_poller);
    QCOMPARE(m_display->readouts[Readout::LitersPerMin], QStringLiteral("782.61"));
}

void TestPolling::totaliserResetWhileFlowIsOff()
{
    switchOn(Channel::Flow);
    cycle(*m_poller);
    cycle(*m_poller);
    QCOMPARE(m_display->readouts[Readout::Liters], QStringLiteral("0.29"));
    m_poller->ChannelSwitched(Channel::Flow, false);
    m_poller->ResetTotaliser();
    QCOMPARE(m_rec->PulseTotal, 0.0);
    QCOMPARE(m_display->readouts[Readout::Liters], QString());
    cycle(*m_poller); // off: nothing read
    QCOMPARE(m_display->readouts[Readout::Liters], QString());

    m_package.replies['5'] = "*+00690.00\r";
    switchOn(Channel::Flow);
    cycle(*m_poller);
    QCOMPARE(m_display->readouts[Readout::Liters], QStringLiteral("0.1"));
}

void TestPolling::phTemperatureLagsTwoCycles()
{
    m_package.replies['1'] = "*+00025.00\r";
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);

    cycle(*m_poller);
    QCOMPARE(m_display->readouts[Readout::pH], QStringLiteral("7.9029")); // at 0 degrees
    QCOMPARE(m_display->readouts[Readout::Temp], QStringLiteral("0"));

    cycle(*m_poller);
    QCOMPARE(m_display->readouts[Readout::pH], QStringLiteral("7.9029")); // still 0 degrees
    QCOMPARE(m_display->readouts[Readout::Temp], QStringLiteral("25"));

    cycle(*m_poller);
    QCOMPARE(m_display->readouts[Readout::pH], QStringLiteral("7.8272")); // now 25 degrees
}

void TestPolling::onlyExactlyMinusOneCountsAsOn()
{
    m_rec->FlowOn = 1;
    m_rec->PhOn = -2;
    cycle(*m_poller);
    QVERIFY(m_comm->sent().isEmpty());
}

void TestPolling::secondCycleDuringAReplyWaitIsSkipped()
{
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    m_poller->PollCycle();
    // Back in the event loop with the flow module's reply awaited.
    QVERIFY(m_poller->cycleInProgress());
    QCOMPARE(m_comm->commands().size(), 1);
    m_poller->PollCycle(); // the next tick falls due now: skipped
    QCOMPARE(m_comm->commands().size(), 1);
    turnEventLoopUntil([this] { return !m_poller->cycleInProgress(); });
    QCOMPARE(m_comm->commands(), (QList<QByteArray>{"$5RD\r", "$6RD\r"}));
    QCOMPARE(m_display->readouts.value(Readout::mV), QStringLiteral("2800"));
}

void TestPolling::boxInMidCycleHoldsTheRestUntilOk()
{
    m_package.replies['5'] = QByteArray(); // the flow module is silent
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);
    qsizetype sentWhileOpen = -1;
    m_dialogs->onMessage = [this, &sentWhileOpen](const QString &text) {
        m_display->log << text;
        // The operator takes a while; the read timer ticks meanwhile in the
        // box's own event loop.
        const qsizetype before = m_comm->commands().size();
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [this] { m_poller->PollCycle(); });
        ticker.start(10);
        QEventLoop box;
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
        sentWhileOpen = m_comm->commands().size() - before;
    };
    cycle(*m_poller);
    QCOMPARE(sentWhileOpen, 0);
    // After OK: the flow channel went off, then the rest of the same cycle.
    QCOMPARE(m_display->log, (QStringList{AppTexts::FlowFail, "off: Flow"}));
    QCOMPARE(m_comm->commands(),
             (QList<QByteArray>{"$5RD\r", "$6RD\r", "$1RD\r", "$2RD\r", "$3RD\r"}));
    QCOMPARE(m_display->readouts.value(Readout::Therm3), QStringLiteral("23.5"));
}

void TestPolling::cancelledWhileWaitingSendsNothingMore()
{
    switchOn(Channel::Therm);
    m_poller->PollCycle();
    QVERIFY(m_link->exchangeGuard().busy());
    m_poller.reset(); // the program ends while a reply is awaited
    QVERIFY(!m_link->exchangeGuard().busy());
    QTest::qWait(150); // the cancelled wait's timer would have fired by now
    QCOMPARE(m_comm->commands(), QList<QByteArray>{"$1RD\r"});
    QVERIFY(m_display->readouts.isEmpty());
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

void TestPolling::listenerHearsAcceptedReadings()
{
    HeardReadings listener;
    m_poller->setListener(&listener, nullptr);
    m_package.replies['2'] = "*+\r"; // thermistors 2 and 3 wait for the next cycle
    switchOn(Channel::Flow);
    switchOn(Channel::Ph);
    switchOn(Channel::Therm);
    cycle(*m_poller);
    const QList<QPair<Quantity, double>> expected{
        {Quantity::FlowHz, 1000},       {Quantity::FlowLpm, 8.7}, {Quantity::TotalLiters, 0.14},
        {Quantity::PhMillivolts, 2800}, {Quantity::Ph, 7.9029},   {Quantity::PhTemp, 0},
        {Quantity::Therm1, 21.5}};
    QCOMPARE(listener.heard, expected);
    QCOMPARE(listener.cycles.size(), 1);
    const CycleReadings &c = listener.cycles.first();
    QCOMPARE(c[Quantity::Ph], std::optional<double>(7.9029));
    QCOMPARE(c[Quantity::Therm1], std::optional<double>(21.5));
    QVERIFY(!c[Quantity::Therm2] && !c[Quantity::Therm3]);
    QVERIFY(c.at.isValid());

    // A cycle that accepts nothing is not told.
    m_package = Package();
    m_package.replies['5'] = "*+\r";
    m_package.replies['6'] = "*+\r";
    m_package.replies['1'] = "*+\r";
    cycle(*m_poller);
    QCOMPARE(listener.cycles.size(), 1);
}

QTEST_GUILESS_MAIN(TestPolling)
#include "tst_polling.moc"
