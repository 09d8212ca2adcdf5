// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange rules over a scripted port: how a drain turns received bytes
// into a reply, how a reply becomes a read outcome, the closed port and the
// line switches (the Comm Port command is in tst_portname).
#include "fakeserialcomm.h"
#include "link/readmodule.h"
#include "linkrig.h"
#include "syncwait.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void getReply_data();
    void getReply();
    void lateRestIsDroppedByNextExchange();
    void drainStopsAtReceiveBufferSize();
    void closedPortReturnsEmptyAtOnce();
    void replyWaitEndsAt35Ms_data();
    void replyWaitEndsAt35Ms();
    void staleFrameIsTheNextReply();
    void readModule_data();
    void readModule();
    void readModuleSendsCommandBytes();
    void readModuleOnClosedPort();
    void overlappingExchangeWaitsItsTurn();
    void eventLoopRunsDuringTheReplyWait();
    void destroyedWhileWaitingIsNeverResumed();
    void calibrationLineSwitches();
    void restoreGivesTheRefusal();
    void lostDeviceShowsAsLost_data();
    void lostDeviceShowsAsLost();
};

void TestSerialLink::getReply_data()
{
    QTest::addColumn<QByteArray>("before"); // waiting when the drain starts
    QTest::addColumn<QByteArray>("during"); // arrives after the first byte is read
    QTest::addColumn<QString>("reply");

    QTest::newRow("frame") << QByteArray("*+00072.10\r") << QByteArray() << "*+00072.10";
    QTest::newRow("stray before frame")
        << QByteArray("x#~*+00001.00\r") << QByteArray() << "*+00001.00";
    QTest::newRow("second frame wins")
        << QByteArray("*+00011.00*+00022.00\r") << QByteArray() << "*+00022.00";
    QTest::newRow("question frame") << QByteArray("?5\r") << QByteArray() << "?5";
    QTest::newRow("line feed after cr")
        << QByteArray("*+00072.10\r\n") << QByteArray() << "TIMEOUT";
    QTest::newRow("nothing") << QByteArray() << QByteArray() << "TIMEOUT";
    QTest::newRow("no frame start") << QByteArray("+00072.10\r") << QByteArray() << "TIMEOUT";
    QTest::newRow("no carriage return yet") << QByteArray("*+0007") << QByteArray() << "TIMEOUT";
    QTest::newRow("eighth bit cleared")
        << QByteArray("\xAA+00001.00\x8D") << QByteArray() << "*+00001.00";
    QTest::newRow("star and cr only") << QByteArray("*\r") << QByteArray() << "*";
    QTest::newRow("bytes arriving in the drain")
        << QByteArray("*+000") << QByteArray("72.10\r") << "*+00072.10";
    QTest::newRow("cr inside then more") << QByteArray("*1\r*2") << QByteArray() << "TIMEOUT";
}

void TestSerialLink::getReply()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, during);
    QFETCH(QString, reply);

    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());
    r.comm.arrive(before);
    if (!during.isEmpty())
        r.comm.arriveAfterReads(during, 1);

    QCOMPARE(sync(r.link.GetReply()), reply);
    QCOMPARE(r.comm.waiting(), 0);
    QVERIFY(r.dialogs.messages.isEmpty());
}

void TestSerialLink::lateRestIsDroppedByNextExchange()
{
    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());

    sync(r.link.SendCommand(QStringLiteral("$1RD\r")));
    r.comm.arrive("*+000");
    r.comm.arriveAfterDrain("72.10\r");
    QCOMPARE(sync(r.link.GetReply()), QStringLiteral("TIMEOUT"));

    // The rest arrives before the next module answers; the new frame's "*"
    // discards it.
    r.comm.setResponder([](const QByteArray &) { return QByteArray("*+00033.00\r"); });
    QCOMPARE(sync(ReadModule(r.link, u'2')), (ReadResult{ReadResult::ValueRead, "00033.00"}));
}

void TestSerialLink::drainStopsAtReceiveBufferSize()
{
    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());

    // A babbling line: far more than one buffer, with a complete frame at the end.
    QByteArray babble(3000, 'x');
    babble += "*+00001.00\r";
    r.comm.arrive(babble);
    QCOMPARE(sync(r.link.GetReply()), QStringLiteral("TIMEOUT"));
    QCOMPARE(r.comm.waiting(), babble.size() - LineConstants::ReceiveBufferSize);
    // Keeps going one buffer at a time, never holding the program.
    QCOMPARE(sync(r.link.GetReply()), QStringLiteral("TIMEOUT"));
    QCOMPARE(sync(r.link.GetReply()), QStringLiteral("*+00001.00"));
}

void TestSerialLink::closedPortReturnsEmptyAtOnce()
{
    LinkRig<FakeSerialComm> r;
    QList<std::chrono::milliseconds> waits;
    r.link.setWait([&](std::chrono::milliseconds ms) { waits << ms; });
    r.comm.arrive("*+00001.00\r");

    QCOMPARE(sync(r.link.GetReply()), QString());
    // Nothing is drained from a closed port, and the caller is not held.
    QCOMPARE(r.comm.waiting(), 11);
    QVERIFY(waits.isEmpty());

    sync(r.link.SendCommand(QStringLiteral("$6RD\r")));
    QCOMPARE(r.dialogs.messages,
             (QList<ScriptedDialogs::Shown>{{"Port Not open", "Port Failure"}}));
    QVERIFY(r.comm.sent().isEmpty());
}

void TestSerialLink::replyWaitEndsAt35Ms_data()
{
    QTest::addColumn<int>("arrivesAtMs"); // after the command went out
    QTest::addColumn<QString>("reply");
    QTest::newRow("at once") << 0 << "*+00072.10";
    QTest::newRow("30 ms") << 30 << "*+00072.10";
    QTest::newRow("35 ms, the end of the wait") << 35 << "*+00072.10";
    QTest::newRow("36 ms") << 36 << "TIMEOUT";
    QTest::newRow("40 ms") << 40 << "TIMEOUT";
}

// The wait moves the port's clock instead of the test's, so the reply wait is
// pinned without timing anything.
void TestSerialLink::replyWaitEndsAt35Ms()
{
    QFETCH(int, arrivesAtMs);
    QFETCH(QString, reply);

    LinkRig<FakeSerialComm> r;
    int waits = 0;
    r.link.setWait([&](std::chrono::milliseconds ms) {
        ++waits;
        r.comm.advance(ms);
    });
    QVERIFY(r.comm.open().ok());

    sync(r.link.SendCommand(QStringLiteral("$5RD\r")));
    r.comm.arriveAt("*+00072.10\r", std::chrono::milliseconds(arrivesAtMs));
    QCOMPARE(sync(r.link.GetReply()), reply);
    QCOMPARE(waits, 1);
    // A reply too late for this drain is what the next drain finds.
    if (reply == QStringLiteral("TIMEOUT"))
        QCOMPARE(sync(r.link.GetReply()), QStringLiteral("*+00072.10"));
}

void TestSerialLink::staleFrameIsTheNextReply()
{
    // A module answered after its drain had ended; the next module asked is
    // silent. Nothing clears the line between exchanges, so the late frame
    // is taken as the new module's reply.
    LinkRig<FakeSerialComm> r;
    r.link.setWait([&](std::chrono::milliseconds ms) { r.comm.advance(ms); });
    QVERIFY(r.comm.open().ok());

    sync(r.link.SendCommand(QStringLiteral("$1RD\r")));
    r.comm.arriveAt("*+00011.00\r", std::chrono::milliseconds(50));
    QCOMPARE(sync(r.link.GetReply()), QStringLiteral("TIMEOUT"));
    QCOMPARE(sync(ReadModule(r.link, u'2')), (ReadResult{ReadResult::ValueRead, "00011.00"}));

    // The same when the frame had already arrived before the command.
    r.comm.arrive("*+00022.00\r");
    QCOMPARE(sync(ReadModule(r.link, u'3')), (ReadResult{ReadResult::ValueRead, "00022.00"}));
}

void TestSerialLink::readModule_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("field");

    QTest::newRow("full reply") << QByteArray("*+00072.10\r") << int(ReadResult::ValueRead)
                                << "00072.10";
    QTest::newRow("long reply cut at ten")
        << QByteArray("*+00072.10XYZ\r") << int(ReadResult::ValueRead) << "00072.10";
    QTest::newRow("four characters") << QByteArray("*+12\r") << int(ReadResult::ValueRead) << "12";
    QTest::newRow("other second character")
        << QByteArray("*-00072.10\r") << int(ReadResult::ValueRead) << "00072.10";
    QTest::newRow("star alone") << QByteArray("*\r") << int(ReadResult::EmptyField) << "";
    QTest::newRow("star and one") << QByteArray("*+\r") << int(ReadResult::EmptyField) << "";
    QTest::newRow("question") << QByteArray("?6\r") << int(ReadResult::NoValidReply) << "";
    QTest::newRow("timeout") << QByteArray() << int(ReadResult::NoValidReply) << "";
    QTest::newRow("field that is no number")
        << QByteArray("*+00A7x.1Z\r") << int(ReadResult::ValueRead) << "00A7x.1Z";
}

void TestSerialLink::readModule()
{
    QFETCH(QByteArray, received);
    QFETCH(int, outcome);
    QFETCH(QString, field);

    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());
    r.comm.setResponder([&](const QByteArray &) { return received; });

    const ReadResult result = sync(ReadModule(r.link, u'5'));
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.field, field);
    QVERIFY(r.dialogs.messages.isEmpty());
}

void TestSerialLink::readModuleSendsCommandBytes()
{
    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());
    sync(ReadModule(r.link, u'6'));
    QCOMPARE(r.comm.sent(), QByteArray("\x24\x36\x52\x44\x0D"));
}

void TestSerialLink::readModuleOnClosedPort()
{
    LinkRig<FakeSerialComm> r;
    int waits = 0;
    r.link.setWait([&](std::chrono::milliseconds) { ++waits; });
    QCOMPARE(sync(ReadModule(r.link, u'1')).outcome, ReadResult::NoValidReply);
    QCOMPARE(r.dialogs.messageTexts(), QStringList{"Port Not open"});
    QCOMPARE(waits, 0);
}

void TestSerialLink::overlappingExchangeWaitsItsTurn()
{
    // The closed-port box is open while a timer asks for another module: the
    // second read waits until the first has given the line back.
    LinkRig<FakeSerialComm> r;
    Task<ReadResult> inner;
    QStringList order;
    r.dialogs.onMessage = [&](const QString &) {
        order << QStringLiteral("box %1").arg(r.dialogs.messages.size());
        if (!inner.valid()) {
            inner = ReadModule(r.link, u'2');
            inner.start();
            QVERIFY(!inner.done());
            QCOMPARE(r.link.waiting(), std::size_t{1});
        }
    };
    QCOMPARE(sync(ReadModule(r.link, u'1')).outcome, ReadResult::NoValidReply);
    order << QStringLiteral("first done");
    turnEventLoopUntil([&] { return inner.done(); });
    QCOMPARE(inner.result().outcome, ReadResult::NoValidReply);
    // The second box came after the first read had ended, not inside it.
    QCOMPARE(order, (QStringList{"box 1", "first done", "box 2"}));
    QVERIFY(!r.link.leased());
}

void TestSerialLink::eventLoopRunsDuringTheReplyWait()
{
    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());
    sync(r.link.SendCommand(QStringLiteral("$6RD\r")));
    Task<QString> reply = r.link.GetReply();
    reply.start();
    QVERIFY(!reply.done()); // back in the event loop, the reply wait under way

    // A timer of ours fires while the exchange waits; what arrives then is
    // drained once the wait is over.
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        QVERIFY(!reply.done());
        r.comm.arrive("*+02800.00\r");
    });
    QTRY_VERIFY(reply.done());
    QVERIFY(fired);
    QCOMPARE(reply.result(), QStringLiteral("*+02800.00"));
}

void TestSerialLink::destroyedWhileWaitingIsNeverResumed()
{
    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());
    {
        Task<ReadResult> read = ReadModule(r.link, u'1');
        read.start();
        QVERIFY(!read.done());
        QVERIFY(r.link.leased());
    } // cancelled: the end of the program while a reply is awaited
    QVERIFY(!r.link.leased());
    // The cancelled wait's timer fires into nothing.
    QTest::qWait(100);
    QCOMPARE(r.comm.commands().size(), 1);
    QCOMPARE(sync(ReadModule(r.link, u'2')).outcome, ReadResult::NoValidReply);
}

void TestSerialLink::calibrationLineSwitches()
{
    LinkRig<FakeSerialComm> r;
    QVERIFY(r.link.OpenPort().ok());

    QCOMPARE(r.link.state(), LineState::Open);
    sync(underLease(r.link, [&](const LineLease &l) { r.link.selectCalibrationLine(l); }));
    QVERIFY(!r.comm.isOpen());
    QCOMPARE(r.link.state(), LineState::SwitchingSpeed);
    QCOMPARE(r.comm.settings(), QStringLiteral("9600,n,8,1"));
    sync(underLease(r.link, [&](const LineLease &l) { QVERIFY(r.link.openLine(l).ok()); }));
    QCOMPARE(r.comm.settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(r.link.state(), LineState::Open);

    sync(
        underLease(r.link, [&](const LineLease &l) { QVERIFY(r.link.restoreNormalLine(l).ok()); }));
    QVERIFY(r.comm.isOpen());
    QCOMPARE(r.link.state(), LineState::Open);
    QCOMPARE(r.comm.settings(), QStringLiteral("19200,n,8,1"));
    QVERIFY(r.dialogs.messages.isEmpty());
}

void TestSerialLink::restoreGivesTheRefusal()
{
    // The line change only says what happened: whoever asked for it tells it.
    LinkRig<FakeSerialComm> r;
    sync(underLease(r.link, [&](const LineLease &l) { r.link.selectCalibrationLine(l); }));
    r.comm.setOpenResult({CommError::PortInUse, {}});
    OpenResult result;
    sync(underLease(r.link, [&](const LineLease &l) { result = r.link.restoreNormalLine(l); }));
    QVERIFY(!r.comm.isOpen());
    QCOMPARE(r.link.state(), LineState::Closed);
    QCOMPARE(r.comm.settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(r.link.openFailureText(result),
             QStringLiteral("Port is already open, please select another one."));
    QVERIFY(r.dialogs.messages.isEmpty());
}

void TestSerialLink::lostDeviceShowsAsLost_data()
{
    QTest::addColumn<bool>("beforeTheSend");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("gone before the send") << true << QStringList{"Port Not open"};
    QTest::newRow("gone during the reply wait") << false << QStringList{};
}

void TestSerialLink::lostDeviceShowsAsLost()
{
    QFETCH(bool, beforeTheSend);
    QFETCH(QStringList, told);
    LinkRig<FakeSerialComm> r;
    QVERIFY(r.link.OpenPort().ok());
    QSignalSpy states(&r.link, &SerialLink::stateChanged);
    // What the port does itself when the device goes away: it closes.
    if (beforeTheSend)
        r.comm.close();
    Task<ReadResult> read = ReadModule(r.link, u'6');
    read.start();
    if (!beforeTheSend) {
        QVERIFY(!read.done());
        QCOMPARE(r.link.state(), LineState::Open);
        r.comm.close();
    }
    turnEventLoopUntil([&read] { return read.done(); });
    QCOMPARE(read.result().outcome, ReadResult::NoValidReply);
    QCOMPARE(r.link.state(), LineState::Lost);
    QCOMPARE(states.size(), 1);
    QCOMPARE(r.dialogs.messageTexts(), told);
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
