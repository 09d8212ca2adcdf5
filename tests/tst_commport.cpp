// SPDX-License-Identifier: GPL-3.0-or-later
// The Comm Port command against real devices: the simulator's pty, a missing
// device, and a device another process holds.
#include "link/qtserialcomm.h"
#include "linkrig.h"
#include "modsimprocess.h"
#include "syncwait.h"
#include "ui/line/commportcommand.h"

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
    LinkRig<QtSerialComm> r;
    QVERIFY(r.link.OpenPort().ok());
    r.dialogs.inputAnswers = {std::nullopt};
    sync(CommPortCommand(r.link, r.dialogs));
    QVERIFY(!r.comm.isOpen());
    QVERIFY(r.dialogs.messages.isEmpty());
}

void TestCommPort::freePortOpens()
{
    ModsimProcess sim(7);
    QVERIFY(sim.start());
    LinkRig<QtSerialComm> r;
    r.dialogs.inputAnswers = {QStringLiteral("7")};
    sync(CommPortCommand(r.link, r.dialogs));
    QVERIFY(r.comm.isOpen());
    QCOMPARE(r.comm.commPort(), 7);
    QVERIFY(r.dialogs.messages.isEmpty());
}

void TestCommPort::missingDevice()
{
    QTemporaryDir dir;
    qputenv("QEV_COMM8", QFile::encodeName(dir.filePath("nothing-here")));
    LinkRig<QtSerialComm> r;
    r.dialogs.inputAnswers = {QStringLiteral("8")};
    sync(CommPortCommand(r.link, r.dialogs));
    qunsetenv("QEV_COMM8");
    QVERIFY(!r.comm.isOpen());
    QCOMPARE(r.dialogs.messageTexts(),
             QStringList{"Invalid ComPort #, please select another one."});
    QCOMPARE(r.dialogs.messages.first().title, QStringLiteral("Kolmira qev "));
    // The port keeps the reason for whoever reports it next.
    QVERIFY2(r.comm.lastError().contains(QStringLiteral("no such device")),
             qPrintable(r.comm.lastError()));
    QVERIFY(!r.comm.output("$1RD\r"));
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

    LinkRig<QtSerialComm> r;
    r.dialogs.inputAnswers = {QStringLiteral("2")};
    sync(CommPortCommand(r.link, r.dialogs));
    QVERIFY(!r.comm.isOpen());
    QCOMPARE(r.dialogs.messageTexts(),
             QStringList{"Port is already open, please select another one."});

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    // Once released, the same command opens it.
    r.dialogs.messages.clear();
    r.dialogs.inputAnswers = {QStringLiteral("2")};
    sync(CommPortCommand(r.link, r.dialogs));
    QVERIFY(r.comm.isOpen());
    QVERIFY(r.dialogs.messages.isEmpty());
}

// The simulator's link named outright: the line works as through a number,
// and a number afterwards goes back to numbers.
void TestCommPort::deviceNameOpens()
{
    ModsimProcess sim(9);
    QVERIFY(sim.start());
    LinkRig<QtSerialComm> r;
    r.dialogs.inputAnswers = {sim.linkPath()};
    sync(CommPortCommand(r.link, r.dialogs));
    QVERIFY(r.comm.isOpen());
    QVERIFY(r.dialogs.messages.isEmpty());
    QCOMPARE(r.comm.deviceName(), sim.linkPath());
    QCOMPARE(r.comm.commPort(), 0);
    sync(r.link.SendCommand(QStringLiteral("$6RD\r")));
    QVERIFY2(sync(r.link.GetReply()).startsWith(u'*'), "no reply over the named device");

    qputenv("QEV_COMM11", "/dev/qev-nothing-here");
    r.dialogs.inputAnswers = {QStringLiteral("11")};
    sync(CommPortCommand(r.link, r.dialogs));
    const QString deviceAfter = r.comm.deviceName();
    qunsetenv("QEV_COMM11");
    QVERIFY(!r.comm.isOpen());
    QCOMPARE(r.comm.commPort(), 11);
    QCOMPARE(deviceAfter, QStringLiteral("/dev/qev-nothing-here"));
    QCOMPARE(r.dialogs.messageTexts(),
             QStringList{"Invalid ComPort #, please select another one."});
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

    LinkRig<QtSerialComm> r;
    QVERIFY(r.link.OpenPort().ok());
    r.dialogs.inputAnswers = {entered};
    sync(CommPortCommand(r.link, r.dialogs));
    QVERIFY(!r.comm.isOpen());
    QVERIFY(r.dialogs.messages.isEmpty());
    QCOMPARE(r.comm.commPort(), 1);
    QCOMPARE(r.comm.deviceName(), sim.linkPath());
}

QTEST_GUILESS_MAIN(TestCommPort)
#include "tst_commport.moc"
