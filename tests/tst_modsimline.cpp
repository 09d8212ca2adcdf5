// SPDX-License-Identifier: GPL-3.0-or-later
// The module simulator's side of the line: sending to a descriptor that may
// be full, the pty it owns, and the thread that answers on it.
#include "modsim.h"
#include "outbox.h"
#include "pty.h"
#include "replythread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const ModsimClock::time_point T0 = ModsimClock::time_point() + 1h;

// Flow at 10 and thermistor 3 at -4.25, so replies are known exactly.
struct FixedModsim
{
    Modsim sim{3ms, T0};
    FixedModsim()
    {
        sim.setValue('5', 10);
        sim.setValue('3', -4.25);
    }
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Reads from fd until count bytes came or two seconds passed.
std::string readBytes(int fd, size_t count)
{
    std::string got;
    const auto end = ModsimClock::now() + 2s;
    while (got.size() < count && ModsimClock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
            if (n > 0)
                got.append(buf, size_t(n));
        }
    }
    return got;
}

} // namespace

class TestModsimLine : public QObject
{
    Q_OBJECT
private slots:
    void fullDescriptorHoldsTheByteBack();
    void ptyLinksAndReadsTheLineSpeed();
    void failedPtyOpenLeaksNothing();
    void replyThreadAnswersOnThePty();
};

void TestModsimLine::fullDescriptorHoldsTheByteBack()
{
    int fds[2];
    QCOMPARE(::pipe2(fds, O_NONBLOCK), 0);
    const UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    size_t filled = 0;
    const std::string block(4096, 'f');
    for (;;) {
        const ssize_t n = ::write(writeEnd.get(), block.data(), block.size());
        if (n > 0)
            filled += size_t(n);
        else if (::write(writeEnd.get(), "f", 1) == 1)
            ++filled;
        else
            break;
    }
    QCOMPARE(errno, EAGAIN);

    Outbox outbox;
    FixedModsim f;
    outbox.add(f.sim.hear("$5RD\r", 19200, T0));
    outbox.add(f.sim.hear("$6RD\r", 19200, T0 + 1h)); // not due yet
    QCOMPARE(outbox.sendDue(writeEnd.get(), T0 + 1s), Outbox::Send::Blocked);
    QCOMPARE(outbox.sendDue(writeEnd.get(), T0 + 1s), Outbox::Send::Blocked);
    QCOMPARE(readBytes(readEnd.get(), filled), std::string(filled, 'f'));
    QCOMPARE(outbox.sendDue(writeEnd.get(), T0 + 1s), Outbox::Send::Done);
    QCOMPARE(readBytes(readEnd.get(), 11), std::string("*+00010.00\r"));
    QVERIFY(!outbox.empty());
    QCOMPARE(outbox.nextDue().value().time_since_epoch().count(),
             (T0 + 1h + 3ms + 520us).time_since_epoch().count());
}

void TestModsimLine::ptyLinksAndReadsTheLineSpeed()
{
    QTemporaryDir dir;
    const std::string link = dir.filePath(QStringLiteral("ttyQEV")).toStdString();
    const int before = openDescriptors();
    {
        const auto pty = Pty::open(link);
        QVERIFY(pty);
        QCOMPARE(QFile::symLinkTarget(QString::fromStdString(link)),
                 QString::fromStdString(pty->slaveName()));
        QCOMPARE(pty->lineBaud(), 19200);
        const UniqueFd program(::open(link.c_str(), O_RDWR | O_NOCTTY));
        QVERIFY(program.valid());
        termios t{};
        QCOMPARE(tcgetattr(program.get(), &t), 0);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        QCOMPARE(tcsetattr(program.get(), TCSANOW, &t), 0);
        QCOMPARE(pty->lineBaud(), 9600);
    }
    QVERIFY(!QFileInfo(QString::fromStdString(link)).isSymLink());
    QCOMPARE(openDescriptors(), before);
    // A stale link from an earlier run is replaced.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), QString::fromStdString(link)));
    QVERIFY(Pty::open(link));
}

void TestModsimLine::failedPtyOpenLeaksNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyQEV"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const int before = openDescriptors();
    for (int i = 0; i < 3; ++i)
        QVERIFY(!Pty::open(path.toStdString())); // not a symlink: left alone
    QCOMPARE(openDescriptors(), before);
    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(!Pty::open(dir.filePath(QStringLiteral("missing/ttyQEV")).toStdString()));
    QCOMPARE(openDescriptors(), before);
}

void TestModsimLine::replyThreadAnswersOnThePty()
{
    QTemporaryDir dir;
    const std::string link = dir.filePath(QStringLiteral("ttyQEV")).toStdString();
    FixedModsim f;
    const auto pty = Pty::open(link);
    QVERIFY(pty);
    const UniqueFd program(::open(link.c_str(), O_RDWR | O_NOCTTY));
    QVERIFY(program.valid());
    {
        ReplyThread replies(f.sim, *pty);
        QCOMPARE(::write(program.get(), "$5RD\r$3R", 8), ssize_t(8));
        QCOMPARE(readBytes(program.get(), 11), std::string("*+00010.00\r"));
        QCOMPARE(::write(program.get(), "D\r", 2), ssize_t(2));
        QCOMPARE(readBytes(program.get(), 11), std::string("*-00004.25\r"));
    }
    // Stopped: nothing answers any more.
    QCOMPARE(::write(program.get(), "$5RD\r", 5), ssize_t(5));
    pollfd p{program.get(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 100), 0);
}

QTEST_GUILESS_MAIN(TestModsimLine)
#include "tst_modsimline.moc"
