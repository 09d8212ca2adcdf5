// SPDX-License-Identifier: GPL-3.0-or-later
// The Comm Port command against real devices: the simulator's pty, a missing
// device, and a device another process holds.
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "syncwait.h"

#include <QProcess>
#include <QTest>

class TestCommPort : public QObject
{
    Q_OBJECT

private slots:
    void cancelLeavesPortClosed();
    void freePortOpens();
    void missingDevice();
    void deviceHeldByAnotherProcess();
    void deviceNameOpens();
    void noSerialDeviceRefusedSilently_data();
    void noSerialDeviceRefusedSilently();
};

void TestCommPort::cancelLeavesPortClosed()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(link.OpenPort().ok());
    dialogs.inputAnswers = {std::nullopt};
    sync(link.CommPortCommand());
    QVERIFY(!comm.isOpen());
    QVERIFY(dialogs.messages.isEmpty());
}

void TestCommPort::freePortOpens()
{
    ModsimProcess sim(7);
    QVERIFY(sim.start());
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    dialogs.inputAnswers = {QStringLiteral("7")};
    sync(link.CommPortCommand());
    QVERIFY(comm.isOpen());
    QCOMPARE(comm.commPort(), 7);
    QVERIFY(dialogs.messages.isEmpty());
}

void TestCommPort::missingDevice()
{
    QTemporaryDir dir;
    qputenv("QEV_COMM8", QFile::encodeName(dir.filePath("nothing-here")));
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    dialogs.inputAnswers = {QStringLiteral("8")};
    sync(link.CommPortCommand());
    qunsetenv("QEV_COMM8");
    QVERIFY(!comm.isOpen());
    QCOMPARE(dialogs.messageTexts(), QStringList{"Invalid ComPort #, please select another one."});
    QCOMPARE(dialogs.messages.first().title, QStringLiteral("Kolmira qev "));
    // The port keeps the reason for whoever reports it next.
    QVERIFY2(comm.lastError().contains(QStringLiteral("no such device")),
             qPrintable(comm.lastError()));
    QVERIFY(!comm.output("$1RD\r"));
}

void TestCommPort::deviceHeldByAnotherProcess()
{
    ModsimProcess sim(2);
    QVERIFY(sim.start());
    QProcess holder;
    holder.start(QStringLiteral(HOLDPORT_PATH), {sim.linkPath()});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(5000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    dialogs.inputAnswers = {QStringLiteral("2")};
    sync(link.CommPortCommand());
    QVERIFY(!comm.isOpen());
    QCOMPARE(dialogs.messageTexts(),
             QStringList{"Port is already open, please select another one."});

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    // Once released, the same command opens it.
    dialogs.messages.clear();
    dialogs.inputAnswers = {QStringLiteral("2")};
    sync(link.CommPortCommand());
    QVERIFY(comm.isOpen());
    QVERIFY(dialogs.messages.isEmpty());
}

// The simulator's link named outright: the line works as through a number,
// and a number afterwards goes back to numbers.
void TestCommPort::deviceNameOpens()
{
    ModsimProcess sim(9);
    QVERIFY(sim.start());
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    dialogs.inputAnswers = {sim.linkPath()};
    sync(link.CommPortCommand());
    QVERIFY(comm.isOpen());
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(comm.deviceName(), sim.linkPath());
    QCOMPARE(comm.commPort(), 0);
    link.SendCommand(QStringLiteral("$6RD\r"));
    QVERIFY2(sync(link.GetReply()).startsWith(u'*'), "no reply over the named device");

    qputenv("QEV_COMM11", "/dev/qev-nothing-here");
    dialogs.inputAnswers = {QStringLiteral("11")};
    sync(link.CommPortCommand());
    const QString deviceAfter = comm.deviceName();
    qunsetenv("QEV_COMM11");
    QVERIFY(!comm.isOpen());
    QCOMPARE(comm.commPort(), 11);
    QCOMPARE(deviceAfter, QStringLiteral("/dev/qev-nothing-here"));
    QCOMPARE(dialogs.messageTexts(), QStringList{"Invalid ComPort #, please select another one."});
}

void TestCommPort::noSerialDeviceRefusedSilently_data()
{
    QTest::addColumn<QString>("entered"); // "@" stands for a temporary folder

    QTest::newRow("regular file") << "@/plain";
    QTest::newRow("folder") << "@";
    QTest::newRow("up out of /dev") << "../etc";
}

// Nothing is opened and nothing said; the port stays closed as after Cancel.
void TestCommPort::noSerialDeviceRefusedSilently()
{
    QFETCH(QString, entered);
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    entered.replace(u'@', dir.path());

    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link(comm, dialogs);
    QVERIFY(link.OpenPort().ok());
    dialogs.inputAnswers = {entered};
    sync(link.CommPortCommand());
    QVERIFY(!comm.isOpen());
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(comm.commPort(), 1);
    QCOMPARE(comm.deviceName(), sim.linkPath());
}

QTEST_GUILESS_MAIN(TestCommPort)
#include "tst_commport.moc"
