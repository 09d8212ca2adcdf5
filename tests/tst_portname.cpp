// SPDX-License-Identifier: GPL-3.0-or-later
// What the Comm Port entry accepts as a device, the number that reaches a
// listed device, and the Comm Port command over a scripted port, given a
// number or a device.
#include "fakeserialcomm.h"
#include "link/portname.h"
#include "linkrig.h"
#include "syncwait.h"
#include "ui/line/commportcommand.h"

#include "ptydevice.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <QTest>

// Checks three steps from what an operator types to an open port: which entries
// serialDeviceForEntry() takes as a device, which number portNumberFor() finds for a device, and
// what CommPortCommand does with either kind of entry. Each test reads its cases from the _data()
// method of the same name. The rows share one temporary folder, written as "@" and filled in when
// the row runs. The QEV_COMM variables belong to the whole process, so they are cleared before and
// after each row.
class TestPortName : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void deviceForEntry_data();
    void deviceForEntry();
    void numberFor_data();
    void numberFor();
    void commPortCommand_data();
    void commPortCommand();

private:
    void clearPortVariables();

    // One folder for the life of the test object, removed with it; init() fills it again for each
    // row.
    QTemporaryDir m_dir;
};

// Takes out whatever the shell that started the test had set, as well as what the last row set;
// either would change the numbers found. The loop walks a copy of the environment, so removing
// variables on the way does not disturb it.
void TestPortName::clearPortVariables()
{
    for (const QString &key : QProcessEnvironment::systemEnvironment().keys()) {
        if (key.startsWith(QStringLiteral("QEV_COMM")))
            qunsetenv(key.toLocal8Bit().constData());
    }
}

// A regular file, a folder, and links to a character device and to the file.
void TestPortName::init()
{
    clearPortVariables();
    QVERIFY(m_dir.isValid());
    // init() runs once per row in the same folder, so its steps must bear repeating. WriteOnly
    // empties the file again and mkpath() accepts a folder that exists. QFile::link() returns
    // false once the link is there, which is why its result is not checked.
    QFile file(m_dir.filePath(QStringLiteral("plain")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    QFile::link(ptyDevice(), m_dir.filePath(QStringLiteral("tolink")));
    QFile::link(m_dir.filePath(QStringLiteral("plain")), m_dir.filePath(QStringLiteral("toplain")));
}

void TestPortName::cleanup()
{
    clearPortVariables();
}

void TestPortName::deviceForEntry_data()
{
    QTest::addColumn<QString>("entry"); // "@" stands for the fixture folder
    QTest::addColumn<QString>("device");

    // A pseudo-terminal stands in for a serial device: a serial line that is
    // only looked at, never opened.
    // Under /dev, but no serial line: the null device is refused.
    QTest::newRow("bare name of no serial line") << "null"
                                                 << "";
    // The pseudo-terminal is accepted and its path comes back as entered, without any change.
    QTest::newRow("full path") << ptyDevice() << ptyDevice();
    QTest::newRow("spaces around")
        << QStringLiteral("  ") + ptyDevice() + QStringLiteral(" ") << ptyDevice();
    // Character devices that are no serial line, some with effects of their
    // own on being opened: never taken.
    QTest::newRow("controlling terminal") << "/dev/tty"
                                          << "";
    QTest::newRow("pty multiplexer") << "ptmx"
                                     << "";
    QTest::newRow("console") << "/dev/console"
                             << "";
    // The first serial line of the machine, where it has one.
    QTest::newRow("serial line ttyS0")
        << "ttyS0" << (QFileInfo::exists(QStringLiteral("/dev/ttyS0")) ? "/dev/ttyS0" : "");
    // Virtual consoles share the serial lines' major number, below ttyS0.
    QTest::newRow("virtual console, bare name") << "tty1"
                                                << "";
    // On Linux tty0 is 4:0, tty1 is 4:1 and ttyS0 is 4:64, so a check of the major number alone
    // would let the consoles through.
    QTest::newRow("current virtual console") << "/dev/tty0"
                                             << "";
    QTest::newRow("full device") << "/dev/full"
                                 << "";
    // The link is followed for the check, but the answer is the link's own path, not its target.
    QTest::newRow("link to a device") << "@/tolink"
                                      << "@/tolink";
    QTest::newRow("regular file") << "@/plain"
                                  << "";
    // The target decides here too: a link to a regular file is refused like the file.
    QTest::newRow("link to a regular file") << "@/toplain"
                                            << "";
    QTest::newRow("folder") << "@/folder"
                            << "";
    QTest::newRow("/dev itself") << "/dev"
                                 << "";
    QTest::newRow("missing path") << "@/nothing"
                                  << "";
    QTest::newRow("missing bare name") << "ttyQEVnothing"
                                       << "";
    // A bare name is looked up under /dev, where this one would climb to /etc.
    QTest::newRow("up out of /dev") << "../etc"
                                    << "";
    QTest::newRow("up to a device") << "../dev/null"
                                    << "";
    QTest::newRow("dot dot") << ".."
                             << "";
    // An entry is either an absolute path or a single name. One with a slash that does not start
    // at the root is neither.
    QTest::newRow("slash in a bare name") << "pts/ptmx"
                                          << "";
    QTest::newRow("relative path") << "./null"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
    // A C path ends at the first NUL, so the system would see only the "null" before it and not
    // the name that was entered.
    QTest::newRow("NUL inside") << QStringLiteral("null") + QChar(0) + QStringLiteral("x") << "";
}

void TestPortName::deviceForEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, device);
    entry.replace(u'@', m_dir.path());
    device.replace(u'@', m_dir.path());
    // Compares the whole answer, where an empty string means the entry was refused.
    QCOMPARE(serialDeviceForEntry(entry), device);
}

void TestPortName::numberFor_data()
{
    QTest::addColumn<QStringList>("variables"); // QEV_COMM<n>=device pairs
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("number"); // 0: no number reaches it

    QTest::newRow("ttyS0") << QStringList{} << "/dev/ttyS0" << 1;
    // Port numbers start at 1 and ttyS names at 0, so ttyS4 is number 5. The expected number is
    // the same whether or not the machine has the device.
    QTest::newRow("ttyS4") << QStringList{} << "/dev/ttyS4" << 5;
    QTest::newRow("adapter, no variable") << QStringList{} << "/dev/ttyUSB0" << 0;
    QTest::newRow("adapter named by a variable")
        << QStringList{"QEV_COMM3=/dev/ttyUSB0"} << "/dev/ttyUSB0" << 3;
    // The higher number is listed first, so taking the first variable that was set would give 9
    // and fail.
    QTest::newRow("lowest of two variables")
        << QStringList{"QEV_COMM9=/dev/ttyUSB0", "QEV_COMM4=/dev/ttyUSB0"} << "/dev/ttyUSB0" << 4;
    // The variable gives number 1 to the adapter, so 1 no longer leads to ttyS0 and nothing else
    // does.
    QTest::newRow("number taken from its ttyS")
        << QStringList{"QEV_COMM1=/dev/ttyUSB0"} << "/dev/ttyS0" << 0;
    // Number 1 is taken as in the row above, but a variable of its own makes ttyS0 reachable as 7.
    QTest::newRow("ttyS reached through a variable")
        << QStringList{"QEV_COMM1=/dev/ttyUSB0", "QEV_COMM7=/dev/ttyS0"} << "/dev/ttyS0" << 7;
    // The variable holds the link and the question is about its target, so the two must be matched
    // as devices and not as text.
    QTest::newRow("variable names a link to it")
        << QStringList{"QEV_COMM2=@/tolink"} << ptyDevice() << 2;
    // 40000 is above 32767, the highest signed 16-bit number, so the variable is passed over.
    QTest::newRow("variable beyond 16 bits")
        << QStringList{"QEV_COMM40000=/dev/ttyUSB0"} << "/dev/ttyUSB0" << 0;
    QTest::newRow("empty") << QStringList{} << "" << 0;
}

void TestPortName::numberFor()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, device);
    QFETCH(int, number);
    // Each pair is copied because "@" is replaced in it. It is then cut at the first equals sign:
    // in "QEV_COMM2=@/tolink" that is position 9, which leaves the name QEV_COMM2 and the rest as
    // the device.
    for (QString v : variables) {
        v.replace(u'@', m_dir.path());
        const qsizetype eq = v.indexOf(u'=');
        qputenv(v.left(eq).toLocal8Bit().constData(), v.mid(eq + 1).toLocal8Bit());
    }
    // No row expects a real port 0, so 0 can stand for an empty answer.
    QCOMPARE(portNumberFor(device).value_or(0), number);
}

void TestPortName::commPortCommand_data()
{
    // An empty optional is a cancelled box, an empty string is OK with nothing typed. The rows
    // wrap their text in Entry because a value must have exactly the column's type.
    QTest::addColumn<std::optional<QString>>("entered"); // "@" stands for the fixture folder
    QTest::addColumn<CommError>("openError");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<QString>("deviceAfter");
    QTest::addColumn<int>("portAfter"); // 0: named by its device
    QTest::addColumn<QStringList>("messages");

    using Entry = std::optional<QString>;
    const QStringList none;
    const QString noDevice = QStringLiteral("Invalid ComPort #, please select another one.");
    const QString inUse = QStringLiteral("Port is already open, please select another one.");

    // A number, or nothing the port could use: the number in force stays.
    QTest::newRow("cancel") << Entry() << CommError::None << false << "fake1" << 1 << none;
    // The port is open when the command starts and closed afterwards, although opening would have
    // succeeded. An entry that cannot be used therefore leaves the port closed, with its old
    // number.
    QTest::newRow("empty") << Entry("") << CommError::None << false << "fake1" << 1 << none;
    QTest::newRow("no whole number")
        << Entry("two") << CommError::None << false << "fake1" << 1 << none;
    QTest::newRow("fraction") << Entry("2.5") << CommError::None << false << "fake1" << 1 << none;
    QTest::newRow("beyond 16 bits")
        << Entry("40000") << CommError::None << false << "fake1" << 1 << none;
    QTest::newRow("free port") << Entry(" 3 ") << CommError::None << true << "fake3" << 3 << none;
    // The new number is in force even though opening failed: it is set before the port is tried,
    // and a refusal does not bring the old one back.
    QTest::newRow("no such device")
        << Entry("9") << CommError::NoSuchDevice << false << "fake9" << 9 << QStringList{noDevice};
    QTest::newRow("in use") << Entry("2") << CommError::PortInUse << false << "fake2" << 2
                            << QStringList{inUse};
    QTest::newRow("other refusal")
        << Entry("4") << CommError::Other << false << "fake4" << 4
        << QStringList{"Port could not be opened: fake4: Permission denied"};

    // A device named instead of a number.
    QTest::newRow("device path") << Entry(ptyDevice()) << CommError::None << true << ptyDevice()
                                 << 0 << none;
    QTest::newRow("device path, spaces around")
        << Entry(QStringLiteral(" ") + ptyDevice() + QStringLiteral(" ")) << CommError::None << true
        << ptyDevice() << 0 << none;
    // The device exists and passes the entry check; the failure comes from the scripted open(), so
    // the device stays chosen and a message is shown.
    QTest::newRow("device missing") << Entry(ptyDevice()) << CommError::NoSuchDevice << false
                                    << ptyDevice() << 0 << QStringList{noDevice};
    QTest::newRow("device in use") << Entry(ptyDevice()) << CommError::PortInUse << false
                                   << ptyDevice() << 0 << QStringList{inUse};
    QTest::newRow("device refused")
        << Entry(ptyDevice()) << CommError::Other << false << ptyDevice() << 0
        << QStringList{
               QStringLiteral("Port could not be opened: %1: Permission denied").arg(ptyDevice())};
    // Refused before the port is touched: the number in force stays.
    QTest::newRow("regular file") << Entry("@/plain") << CommError::None << false << "fake1" << 1
                                  << none;
    QTest::newRow("folder") << Entry("@/folder") << CommError::None << false << "fake1" << 1
                            << none;
    QTest::newRow("up out of /dev")
        << Entry("../etc") << CommError::None << false << "fake1" << 1 << none;
}

// The command over a scripted port that is open on port 1 when it starts.
void TestPortName::commPortCommand()
{
    QFETCH(std::optional<QString>, entered);
    QFETCH(CommError, openError);
    QFETCH(bool, openAfter);
    QFETCH(QString, deviceAfter);
    QFETCH(int, portAfter);
    QFETCH(QStringList, messages);
    // A cancelled entry holds no string, so there is nothing to replace.
    if (entered)
        entered->replace(u'@', m_dir.path());

    LinkRig<FakeSerialComm> r;
    QVERIFY(r.comm.open().ok());
    r.dialogs.inputAnswers = {entered};
    // Set only after the open() above, which has to succeed; from here on the command's own
    // attempt meets the row's error.
    r.comm.setOpenResult({openError, QStringLiteral("Permission denied")});

    sync(CommPortCommand(r.link, r.dialogs));

    // Exactly one box in every row: a refused port is reported, but the command does not ask again
    // by itself.
    QCOMPARE(r.dialogs.inputs,
             (QList<ScriptedDialogs::Shown>{{"Enter Commport Number", "Commport Setup"}}));
    QCOMPARE(r.comm.isOpen(), openAfter);
    QCOMPARE(r.comm.deviceName(), deviceAfter);
    QCOMPARE(r.comm.commPort(), portAfter);
    QCOMPARE(r.dialogs.messageTexts(), messages);
    // Rows without messages pass through here unchecked; the comparison of the texts above has
    // already settled how many there are.
    for (const auto &shown : r.dialogs.messages)
        QCOMPARE(shown.title, QStringLiteral("Kolmira qev "));
    // The line settings are the same in every row, whichever port was chosen and whether or not it
    // opened.
    QCOMPARE(r.comm.settings(), QStringLiteral("19200,n,8,1"));
}

QTEST_GUILESS_MAIN(TestPortName)
#include "tst_portname.moc"
