// SPDX-License-Identifier: GPL-3.0-or-later
// The real port against the module simulator on a pty.
#include "link/qtserialcomm.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "linkrig.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "syncwait.h"
#include "ui/line/commportcommand.h"

#include <QTest>

// Runs a serial link over a real port against a simulator process that takes text commands and
// answers "ok" to each one checked here. Before each test function and each data row, a new
// simulator, port, dialog script, notice object and link are built in that order and the port is
// opened. A test sets values or faults in the simulator, runs an exchange through ReadModule or
// the link, then checks the result, the port state and the messages shown. The simulator has to be
// running before the port is opened.
class TestLinkModsim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachAddressAnswers_data();
    void eachAddressAnswers();
    void addressOneAtBothLineSpeeds();
    void faults_data();
    void faults();
    void lateReplyIsDroppedByNextExchange();
    void babbleDoesNotHoldTheLink();
    void unplugClosesThePortAndReplugRecovers();

private:
    // Each member below builds on those above it, so implicit destruction, which runs in reverse
    // order, also takes the link down first.
    std::unique_ptr<ModsimProcess> m_sim;
    std::unique_ptr<QtSerialComm> m_comm;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<BoxNotices> m_notices;
    std::unique_ptr<SerialLink> m_link;
};

void TestLinkModsim::init()
{
    m_sim = std::make_unique<ModsimProcess>(1);
    QVERIFY(m_sim->start());
    m_comm = std::make_unique<QtSerialComm>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_notices = std::make_unique<BoxNotices>(*m_dialogs);
    m_link = std::make_unique<SerialLink>(*m_comm, *m_notices);
    QVERIFY(m_link->OpenPort().ok());
}

void TestLinkModsim::cleanup()
{
    // The link goes first because it was built on the port and the notices and must not outlive
    // the port.
    m_link.reset();
    m_comm.reset();
    m_dialogs.reset();
    m_sim.reset();
}

void TestLinkModsim::eachAddressAnswers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    // The expected fields are eight characters wide: five digits, a point and two decimals, so
    // 21.5 comes back as 00021.50.
    QTest::newRow("thermistor 1") << "1"
                                  << "21.5"
                                  << "00021.50";
    QTest::newRow("thermistor 2") << "2"
                                  << "18.25"
                                  << "00018.25";
    // The field for -4 carries no minus sign, so a caller cannot tell from the field alone that
    // the value was below zero.
    QTest::newRow("thermistor 3") << "3"
                                  << "-4"
                                  << "00004.00";
    QTest::newRow("flow") << "5"
                          << "1000"
                          << "01000.00";
    QTest::newRow("pH") << "6"
                        << "2800"
                        << "02800.00";
}

void TestLinkModsim::eachAddressAnswers()
{
    QFETCH(QString, address);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(m_sim->command("value " + address + " " + value), QStringLiteral("ok"));
    // What each address answers is the question here, not whether the
    // simulator makes the reply wait on a loaded machine: the wait lasts
    // until the whole frame ("*+" field CR) is in.
    const qsizetype frame = field.size() + 3;
    // The requested milliseconds are ignored. For an eight-character field the wait ends once 11
    // bytes are buffered, and qWaitFor keeps events running so that they can arrive. A time-out
    // only warns here; the comparison below then fails the row. The replacement lasts as long as
    // this link, so it does not reach the next row.
    m_link->setWait([this, frame](std::chrono::milliseconds) {
        if (!QTest::qWaitFor([&] { return m_comm->inBufferCount() >= frame; }, 20000))
            qWarning("no whole frame within 20 s");
    });
    const ReadResult r = sync(ReadModule(*m_link, address[0]));
    QCOMPARE(r, (ReadResult{ReadResult::ValueRead, field}));
    QVERIFY(m_dialogs->messages.isEmpty());
}

void TestLinkModsim::addressOneAtBothLineSpeeds()
{
    // Addresses 1 and c get different values, so the number read back shows which line speed was
    // answering: 22 on the normal line, 2612.5 on the calibration line.
    QCOMPARE(m_sim->command("value 1 22"), QStringLiteral("ok"));
    QCOMPARE(m_sim->command("value c 2612.5"), QStringLiteral("ok"));
    QCOMPARE(sync(ReadModule(*m_link, u'1')).field, QStringLiteral("00022.00"));

    // Changing the line needs a lease, which underLease obtains and passes in. The change leaves
    // the port closed, so it has to be opened again before the next read.
    sync(underLease(*m_link, [this](const LineLease &l) { m_link->selectCalibrationLine(l); }));
    QVERIFY(!m_comm->isOpen());
    QVERIFY(m_link->OpenPort().ok());
    QCOMPARE(sync(ReadModule(*m_link, u'1')).field, QStringLiteral("02612.50"));
    // The normal-line modules do not hear 9600 baud.
    QCOMPARE(sync(ReadModule(*m_link, u'5')).outcome, ReadResult::NoValidReply);

    // The result is discarded because the read that follows is the proof: with the port still
    // closed, it could not return 00022.00.
    sync(underLease(*m_link, [this](const LineLease &l) { (void)m_link->restoreNormalLine(l); }));
    QCOMPARE(sync(ReadModule(*m_link, u'1')).field, QStringLiteral("00022.00"));
}

void TestLinkModsim::faults_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("field");
    QTest::newRow("silent") << "silent" << int(ReadResult::NoValidReply) << "";
    QTest::newRow("question") << "question" << int(ReadResult::NoValidReply) << "";
    // A short reply is told apart from no valid reply: it gives EmptyField, also with empty text.
    QTest::newRow("short") << "short" << int(ReadResult::EmptyField) << "";
    // ReadModule does not check that the field is a number. This text comes back as ValueRead, so
    // judging it is left to the caller.
    QTest::newRow("no number") << "nonumber" << int(ReadResult::ValueRead) << "00A7x.1Z";
    QTest::newRow("late") << "late" << int(ReadResult::NoValidReply) << "";
    QTest::newRow("stray bytes") << "stray" << int(ReadResult::ValueRead) << "00010.00";
    QTest::newRow("line feed") << "lf" << int(ReadResult::NoValidReply) << "";
}

void TestLinkModsim::faults()
{
    QFETCH(QString, mode);
    QFETCH(int, outcome);
    QFETCH(QString, field);
    // The value is known even in the rows that expect a failure, so a field of 00010.00 there
    // would show that a rejected reply had leaked through.
    QCOMPARE(m_sim->command("value 5 10"), QStringLiteral("ok"));
    QCOMPARE(m_sim->command("fault 5 " + mode), QStringLiteral("ok"));
    const ReadResult r = sync(ReadModule(*m_link, u'5'));
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.field, field);
}

void TestLinkModsim::lateReplyIsDroppedByNextExchange()
{
    QCOMPARE(m_sim->command("value 5 10"), QStringLiteral("ok"));
    QCOMPARE(m_sim->command("value 6 2600"), QStringLiteral("ok"));
    QCOMPARE(m_sim->command("fault 5 late"), QStringLiteral("ok"));
    // The command is sent directly instead of through ReadModule, so that the raw reply text can
    // be checked.
    sync(m_link->SendCommand(QStringLiteral("$5RD\r")));
    // A missing reply is reported as the ordinary text TIMEOUT, which callers must compare for.
    QCOMPARE(sync(m_link->GetReply()), QStringLiteral("TIMEOUT"));
    // The flow reply lands after the drain; the pH module's frame follows it.
    QTRY_VERIFY_WITH_TIMEOUT(m_comm->inBufferCount() > 0, 10000);
    // Address 5's late bytes are already waiting at this point. If the new exchange did not drop
    // them, pH could be read as 00010.00 instead of 02600.00.
    QCOMPARE(sync(ReadModule(*m_link, u'6')), (ReadResult{ReadResult::ValueRead, "02600.00"}));
}

void TestLinkModsim::babbleDoesNotHoldTheLink()
{
    QCOMPARE(m_sim->command("fault 3 babble"), QStringLiteral("ok"));
    sync(ReadModule(*m_link, u'3'));
    // Every exchange ends after one reply wait and one bounded drain.
    for (int i = 0; i < 5; ++i)
        sync(ReadModule(*m_link, u'3'));
    // The fault is lifted before another address is tried, so that only bytes already sent can
    // still disturb the line.
    QCOMPARE(m_sim->command("fault 3 none"), QStringLiteral("ok"));
    QCOMPARE(m_sim->command("value 2 19"), QStringLiteral("ok"));
    // Leftover babble is drained away until the line is quiet again.
    ReadResult r;
    // Up to ten reads are allowed, and the first ValueRead ends the loop. A wrong value ends it
    // too and then fails the comparison with 00019.00.
    for (int i = 0; i < 10 && r.outcome != ReadResult::ValueRead; ++i)
        r = sync(ReadModule(*m_link, u'2'));
    QCOMPARE(r, (ReadResult{ReadResult::ValueRead, "00019.00"}));
    QVERIFY(m_comm->isOpen());
}

void TestLinkModsim::unplugClosesThePortAndReplugRecovers()
{
    QCOMPARE(sync(ReadModule(*m_link, u'5')).outcome, ReadResult::ValueRead);
    QCOMPARE(m_sim->command("unplug"), QStringLiteral("ok"));

    // The exchange that meets the vanished device notices it and closes the port.
    sync(ReadModule(*m_link, u'5'));
    QVERIFY(!m_comm->isOpen());
    // Messages from the exchange that met the loss are not checked. Clearing them leaves just
    // those of the next read, which finds the port already closed.
    m_dialogs->messages.clear();
    QCOMPARE(sync(ReadModule(*m_link, u'5')).outcome, ReadResult::NoValidReply);
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Port Not open"});

    QCOMPARE(m_sim->command("replug"), QStringLiteral("ok"));
    m_dialogs->messages.clear();
    // This answers the one question the port command is expected to ask. The command then has to
    // open the port itself, since the test does not call OpenPort again.
    m_dialogs->inputAnswers = {QStringLiteral("1")};
    sync(CommPortCommand(*m_link, *m_dialogs));
    QVERIFY(m_comm->isOpen());
    QVERIFY(m_dialogs->messages.isEmpty());
    // The value is new since the replug, so a reading from before it could not pass.
    QCOMPARE(m_sim->command("value 5 42"), QStringLiteral("ok"));
    QCOMPARE(sync(ReadModule(*m_link, u'5')), (ReadResult{ReadResult::ValueRead, "00042.00"}));
}

QTEST_GUILESS_MAIN(TestLinkModsim)
#include "tst_linkmodsim.moc"
