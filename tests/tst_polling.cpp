// SPDX-License-Identifier: GPL-3.0-or-later
// One polling cycle over a scripted port, without a window: what each
// channel makes of each reply (across cycles: tst_pollingcycle).
#include "core/apptexts.h"
#include "pollingrig.h"
#include "syncwait.h"
#include "testlocale.h"

#include <QTest>

// Checks one polling cycle per channel by its traces. A test scripts the module's reply under the
// digit of its address, switches one channel on and runs cycle() once. It then compares the
// commands sent, the event log, the read-outs and the record. The data rows separate three
// outcomes: a number is shown, a well-formed reply without a usable number changes nothing, and a
// missing or malformed reply is logged and can switch the channel off.
class TestPolling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    // Qt Test calls this and cleanup() around each data row as well, not just once per test
    // function.
    void init();
    void cleanup();
    void allSwitchesOffSendsNothing();
    void flowOutcomes_data();
    void flowOutcomes();
    void phOutcomes_data();
    void phOutcomes();
    void thermistorOutcomes_data();
    void thermistorOutcomes();

private:
    void switchOn(Channel c) { m_r->switchOn(c); }

    // A new rig for each row, so that read-outs, log, switches and pulse total can't carry over
    // from one row to the next.
    std::unique_ptr<PollingRig> m_r;
};

void TestPolling::init()
{
    m_r = std::make_unique<PollingRig>();
    QVERIFY(m_r->comm.isOpen());
}

void TestPolling::cleanup()
{
    m_r.reset();
}

// With no channel on, a cycle must neither send a command nor write a read-out, and must leave the
// pulse total as it was.
void TestPolling::allSwitchesOffSendsNothing()
{
    const MeasurementRecord before = m_r->rec;
    cycle(m_r->poller);
    QVERIFY(m_r->comm.sent().isEmpty());
    QVERIFY(m_r->display.readouts.isEmpty());
    QCOMPARE(m_r->rec.PulseTotal, before.PulseTotal);
}

// The read-out columns have three kinds of value: a number was written by the cycle, "000" was
// left alone, and an empty string was blanked by the switch-off. Silence and "?5" must end alike,
// with the channel off, whereas an empty or unreadable field leaves it on and logs nothing.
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
        m_r->display.readouts[r] = QStringLiteral("000");
    m_r->package.replies['5'] = reply;
    // Pulses counted before: a failed read must neither add to nor lose them.
    const double pulsesBefore = stillOn ? m_r->rec.PulseTotal : 1234.0;
    m_r->rec.PulseTotal = pulsesBefore;
    switchOn(Channel::Flow);
    cycle(m_r->poller);

    QCOMPARE(m_r->display.log, events);
    QCOMPARE(m_r->display.readouts[Readout::Hz], hz);
    QCOMPARE(m_r->display.readouts[Readout::LitersPerMin], perMinute);
    QCOMPARE(m_r->display.readouts[Readout::Liters], total);
    QCOMPARE(isOn(m_r->rec.FlowOn), stillOn);
    // One command in every row, so an invalid reply or silence isn't answered with a second try in
    // the same cycle.
    QCOMPARE(m_r->comm.commands(), QList<QByteArray>{"$5RD\r"});
    // Only the row with a real value has bars to compare; the rows that leave "000" pass this by.
    if (stillOn && hz == QStringLiteral("1000")) {
        QCOMPARE(m_r->display.bars[Bar::Flow], 8.7);
        QCOMPARE(m_r->display.bars[Bar::Liters], 0.14);
    }
    if (!stillOn) {
        // Cleared by the switch-off, not a zero the map made up when asked.
        QVERIFY(m_r->display.cleared.contains(Bar::Flow));
        QVERIFY(m_r->display.cleared.contains(Bar::Liters));
        // The default of -1.0 makes a missing entry differ from a bar that was really set to zero.
        QCOMPARE(m_r->display.bars.value(Bar::Flow, -1.0), 0.0);
        QCOMPARE(m_r->rec.PulseTotal, pulsesBefore);
    }
    // Holds for whatever dialogs were shown and passes if there were none. The space at the end
    // belongs to the title.
    for (const auto &m : m_r->dialogs.messages)
        QCOMPARE(m.title, QStringLiteral("Kolmira qev "));
}

// Same kinds of outcome as for flow. The "no number" reply has the letter O among its digits. The
// invalid one holds a readable number but has a line feed after the carriage return, and that
// alone is enough to refuse it.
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
        m_r->display.readouts[r] = QStringLiteral("000");
    // The thermistor channel is off in this test, so its reading is put in the record by hand. An
    // accepted pH reading shows 21.5 as the temperature and copies it to PhTemp; in the other rows
    // PhTemp stays 0.
    m_r->rec.Therm1 = 21.5;
    m_r->package.replies['6'] = reply;
    switchOn(Channel::Ph);
    cycle(m_r->poller);

    QCOMPARE(m_r->display.log, events);
    QCOMPARE(m_r->display.readouts[Readout::mV], mV);
    QCOMPARE(m_r->display.readouts[Readout::pH], pH);
    QCOMPARE(m_r->display.readouts[Readout::Temp], temp);
    // Only an accepted reading refreshes the temperature the next pH uses.
    QCOMPARE(m_r->rec.PhTemp, phTemp);
}

// Thermistor 2 has no column and answers 22.5 from the rig in each row that asks it. The rows show
// that the position of a failure matters. An empty field from thermistor 1 ends the round after
// one command. An invalid reply from it is only logged, and 2 and 3 are still read. An invalid
// reply from thermistor 3 switches the channel off and blanks all three read-outs.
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
        m_r->display.readouts[r] = QStringLiteral("000");
    m_r->package.replies['1'] = reply1;
    m_r->package.replies['3'] = reply3;
    switchOn(Channel::Therm);
    cycle(m_r->poller);

    // Compares the order too: the modules are asked one after the other, 1 to 3.
    QCOMPARE(m_r->comm.commands(), commands);
    QCOMPARE(m_r->display.log, events);
    QCOMPARE(
        (QStringList{m_r->display.readouts[Readout::Therm1], m_r->display.readouts[Readout::Therm2],
                     m_r->display.readouts[Readout::Therm3]}),
        readouts);
    QCOMPARE(isOn(m_r->rec.ThermOn), stillOn);
    // Of the rows here, only the failure of thermistor 3 gets this far, after thermistor 1 has
    // already delivered its 21.5.
    if (!stillOn) {
        // The readings stay in the record; only the display is blanked.
        QCOMPARE(m_r->rec.Therm1, 21.5);
        QCOMPARE(m_r->display.bars[Bar::Therm1], 0.0);
    }
}

// No display is needed, since the rig records what would be shown instead of opening a window.
QTEST_GUILESS_MAIN(TestPolling)
#include "tst_polling.moc"
