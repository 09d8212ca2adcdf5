// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange rules over a scripted port: how a drain turns received bytes
// into a reply, how a reply becomes a read outcome, the closed port, the Comm
// Port command and the line switches.
#include "fakeserialcomm.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "scripteddialogs.h"
#include "syncwait.h"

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
    void overlappingExchangeDoesNotStart();
    void eventLoopRunsDuringTheReplyWait();
    void destroyedWhileWaitingIsNeverResumed();
    void commPort_data();
    void commPort();
    void calibrationLineSwitches();
    void restoreReportsRefusedOpening();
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

    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());
    comm.arrive(before);
    if (!during.isEmpty())
        comm.arriveAfterReads(during, 1);

    QCOMPARE(sync(link.GetReply()), reply);
    QCOMPARE(comm.waiting(), 0);
    QVERIFY(dialogs.messages.isEmpty());
}

void TestSerialLink::lateRestIsDroppedByNextExchange()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());

    link.SendCommand(QStringLiteral("$1RD\r"));
    comm.arrive("*+000");
    comm.arriveAfterDrain("72.10\r");
    QCOMPARE(sync(link.GetReply()), QStringLiteral("TIMEOUT"));

    // The rest arrives before the next module answers; the new frame's "*"
    // discards it.
    comm.setResponder([](const QByteArray &) { return QByteArray("*+00033.00\r"); });
    QCOMPARE(sync(ReadModule(link, u'2')), (ReadResult{ReadResult::ValueRead, "00033.00"}));
}

void TestSerialLink::drainStopsAtReceiveBufferSize()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());

    // A babbling line: far more than one buffer, with a complete frame at the end.
    QByteArray babble(3000, 'x');
    babble += "*+00001.00\r";
    comm.arrive(babble);
    QCOMPARE(sync(link.GetReply()), QStringLiteral("TIMEOUT"));
    QCOMPARE(comm.waiting(), babble.size() - LineConstants::ReceiveBufferSize);
    // Keeps going one buffer at a time, never holding the program.
    QCOMPARE(sync(link.GetReply()), QStringLiteral("TIMEOUT"));
    QCOMPARE(sync(link.GetReply()), QStringLiteral("*+00001.00"));
}

void TestSerialLink::closedPortReturnsEmptyAtOnce()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QList<std::chrono::milliseconds> waits;
    link.setWait([&](std::chrono::milliseconds ms) { waits << ms; });
    comm.arrive("*+00001.00\r");

    QCOMPARE(sync(link.GetReply()), QString());
    // Nothing is drained from a closed port, and the caller is not held.
    QCOMPARE(comm.waiting(), 11);
    QVERIFY(waits.isEmpty());

    link.SendCommand(QStringLiteral("$6RD\r"));
    QCOMPARE(dialogs.messages, (QList<ScriptedDialogs::Shown>{{"Port Not open", "Port Failure"}}));
    QVERIFY(comm.sent().isEmpty());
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

    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    int waits = 0;
    link.setWait([&](std::chrono::milliseconds ms) {
        ++waits;
        comm.advance(ms);
    });
    QVERIFY(comm.open().ok());

    link.SendCommand(QStringLiteral("$5RD\r"));
    comm.arriveAt("*+00072.10\r", std::chrono::milliseconds(arrivesAtMs));
    QCOMPARE(sync(link.GetReply()), reply);
    QCOMPARE(waits, 1);
    // A reply too late for this drain is what the next drain finds.
    if (reply == QStringLiteral("TIMEOUT"))
        QCOMPARE(sync(link.GetReply()), QStringLiteral("*+00072.10"));
}

void TestSerialLink::staleFrameIsTheNextReply()
{
    // A module answered after its drain had ended; the next module asked is
    // silent. Nothing clears the line between exchanges, so the late frame
    // is taken as the new module's reply.
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    link.setWait([&](std::chrono::milliseconds ms) { comm.advance(ms); });
    QVERIFY(comm.open().ok());

    link.SendCommand(QStringLiteral("$1RD\r"));
    comm.arriveAt("*+00011.00\r", std::chrono::milliseconds(50));
    QCOMPARE(sync(link.GetReply()), QStringLiteral("TIMEOUT"));
    QCOMPARE(sync(ReadModule(link, u'2')), (ReadResult{ReadResult::ValueRead, "00011.00"}));

    // The same when the frame had already arrived before the command.
    comm.arrive("*+00022.00\r");
    QCOMPARE(sync(ReadModule(link, u'3')), (ReadResult{ReadResult::ValueRead, "00022.00"}));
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

    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());
    comm.setResponder([&](const QByteArray &) { return received; });

    const ReadResult result = sync(ReadModule(link, u'5'));
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.field, field);
    QVERIFY(dialogs.messages.isEmpty());
}

void TestSerialLink::readModuleSendsCommandBytes()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());
    sync(ReadModule(link, u'6'));
    QCOMPARE(comm.sent(), QByteArray("\x24\x36\x52\x44\x0D"));
}

void TestSerialLink::readModuleOnClosedPort()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    int waits = 0;
    link.setWait([&](std::chrono::milliseconds) { ++waits; });
    QCOMPARE(sync(ReadModule(link, u'1')).outcome, ReadResult::NoValidReply);
    QCOMPARE(dialogs.messageTexts(), QStringList{"Port Not open"});
    QCOMPARE(waits, 0);
}

void TestSerialLink::overlappingExchangeDoesNotStart()
{
    // The closed-port box is open while a timer asks for another module.
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    ReadResult inner;
    int nested = 0;
    dialogs.onMessage = [&](const QString &) {
        if (nested++ == 0)
            inner = sync(ReadModule(link, u'2'));
    };
    QCOMPARE(sync(ReadModule(link, u'1')).outcome, ReadResult::NoValidReply);
    QCOMPARE(inner.outcome, ReadResult::Busy);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(!link.exchangeGuard().busy());
}

void TestSerialLink::eventLoopRunsDuringTheReplyWait()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());
    link.SendCommand(QStringLiteral("$6RD\r"));
    Task<QString> reply = link.GetReply();
    reply.start();
    QVERIFY(!reply.done()); // back in the event loop, the reply wait under way

    // A timer of ours fires while the exchange waits; what arrives then is
    // drained once the wait is over.
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        QVERIFY(!reply.done());
        comm.arrive("*+02800.00\r");
    });
    QTRY_VERIFY(reply.done());
    QVERIFY(fired);
    QCOMPARE(reply.result(), QStringLiteral("*+02800.00"));
}

void TestSerialLink::destroyedWhileWaitingIsNeverResumed()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());
    {
        Task<ReadResult> read = ReadModule(link, u'1');
        read.start();
        QVERIFY(!read.done());
        QVERIFY(link.exchangeGuard().busy());
    } // cancelled: the end of the program while a reply is awaited
    QVERIFY(!link.exchangeGuard().busy());
    // The cancelled wait's timer fires into nothing.
    QTest::qWait(100);
    QCOMPARE(comm.commands().size(), 1);
    QCOMPARE(sync(ReadModule(link, u'2')).outcome, ReadResult::NoValidReply);
}

void TestSerialLink::commPort_data()
{
    QTest::addColumn<std::optional<QString>>("entered");
    QTest::addColumn<CommError>("openError");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<int>("portAfter");
    QTest::addColumn<QStringList>("messages");

    const std::optional<QString> cancel;
    QTest::newRow("cancel") << cancel << CommError::None << false << 1 << QStringList{};
    QTest::newRow("empty") << std::optional<QString>("") << CommError::None << false << 1
                           << QStringList{};
    QTest::newRow("no whole number")
        << std::optional<QString>("two") << CommError::None << false << 1 << QStringList{};
    QTest::newRow("fraction") << std::optional<QString>("2.5") << CommError::None << false << 1
                              << QStringList{};
    QTest::newRow("beyond 16 bits")
        << std::optional<QString>("40000") << CommError::None << false << 1 << QStringList{};
    QTest::newRow("free port") << std::optional<QString>(" 3 ") << CommError::None << true << 3
                               << QStringList{};
    QTest::newRow("no such device")
        << std::optional<QString>("9") << CommError::NoSuchDevice << false << 9
        << QStringList{"Invalid ComPort #, please select another one."};
    QTest::newRow("in use") << std::optional<QString>("2") << CommError::PortInUse << false << 2
                            << QStringList{"Port is already open, please select another one."};
    QTest::newRow("other refusal")
        << std::optional<QString>("4") << CommError::Other << false << 4
        << QStringList{"Port could not be opened: fake4: Permission denied"};
}

void TestSerialLink::commPort()
{
    QFETCH(std::optional<QString>, entered);
    QFETCH(CommError, openError);
    QFETCH(bool, openAfter);
    QFETCH(int, portAfter);
    QFETCH(QStringList, messages);

    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(comm.open().ok());
    dialogs.inputAnswers = {entered};
    comm.setOpenResult({openError, QStringLiteral("Permission denied")});

    sync(link.CommPortCommand());

    QCOMPARE(dialogs.inputs,
             (QList<ScriptedDialogs::Shown>{{"Enter Commport Number", "Commport Setup"}}));
    QCOMPARE(comm.isOpen(), openAfter);
    QCOMPARE(comm.commPort(), portAfter);
    QCOMPARE(dialogs.messageTexts(), messages);
    for (const auto &shown : dialogs.messages)
        QCOMPARE(shown.title, QStringLiteral("Kolmira qev "));
    QCOMPARE(comm.settings(), QStringLiteral("19200,n,8,1"));
}

void TestSerialLink::calibrationLineSwitches()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(link.OpenPort().ok());

    link.SelectCalibrationLine();
    QVERIFY(!comm.isOpen());
    QCOMPARE(comm.settings(), QStringLiteral("9600,n,8,1"));
    QVERIFY(link.OpenPort().ok());
    QCOMPARE(comm.settings(), QStringLiteral("9600,n,8,1"));

    link.RestoreNormalLine();
    QVERIFY(comm.isOpen());
    QCOMPARE(comm.settings(), QStringLiteral("19200,n,8,1"));
    QVERIFY(dialogs.messages.isEmpty());
}

void TestSerialLink::restoreReportsRefusedOpening()
{
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    link.SelectCalibrationLine();
    comm.setOpenResult({CommError::PortInUse, {}});
    link.RestoreNormalLine();
    QVERIFY(!comm.isOpen());
    QCOMPARE(comm.settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(dialogs.messageTexts(),
             QStringList{"Port is already open, please select another one."});
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
