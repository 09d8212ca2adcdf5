// SPDX-License-Identifier: GPL-3.0-or-later
// The line watcher on its own, over a scripted port and device files in a
// temporary folder, with the wall clock held by the test: the adapter found
// again by what it is (and only that adapter), a device named by a by-id
// link known by the adapter behind it, the slow port list asked after a
// device came or went, and a device that is there but will not open tried
// less and less often until it opens.
#include "fakeserialcomm.h"
#include "heldwallclock.h"
#include "linkrig.h"
#include "realtime.h"
#include "syncwait.h"

#include "link/linewatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The scripted port, counting the tries to open it.
class CountingComm : public FakeSerialComm
{
public:
    OpenResult open() override
    {
        ++opens;
        return FakeSerialComm::open();
    }
    int opens = 0;
};

// What the system's port list says. A device that has just come may be
// named before the system can say which adapter it is: the next ask gives
// `now`, every ask after it `later`.
struct Listing
{
    QList<SerialPortEntry> now;
    std::optional<QList<SerialPortEntry>> later;
    int asks = 0;
};

SerialPortEntry adapter(const QString &device, const QString &serial, quint16 vendor = 0x0403,
                        quint16 product = 0x6001)
{
    return {
        device, QStringLiteral("USB-Serial Controller"), QString(), std::nullopt, serial, vendor,
        product};
}

bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// Changes a folder so that its time shows it: the file system's clock is
// coarse, and a change within the tick of the one before leaves the time
// as it was.
bool changeIn(const QString &folder, const std::function<bool()> &change)
{
    const QDateTime before = QFileInfo(folder).lastModified();
    if (!change())
        return false;
    const QString scratch = QDir(folder).filePath(QStringLiteral(".scratch"));
    while (QFileInfo(folder).lastModified() == before) {
        if (!touch(scratch) || !QFile::remove(scratch))
            return false;
    }
    return true;
}

// The line and its watcher over device files in a folder of the test's own.
struct Watch
{
    Watch()
        : listing(std::make_shared<Listing>()), watcher(rig.link, rig.notices, [l = listing] {
              ++l->asks;
              QList<SerialPortEntry> out = l->now;
              if (l->later)
                  l->now = *std::exchange(l->later, std::nullopt);
              return out;
          })
    {
    }
    ~Watch() { watcher.setEnabled(false); }

    QString path(const QString &name) const { return dir.filePath(name); }
    // The line opened on the device, and the watcher switched on.
    bool openOn(const QString &device)
    {
        rig.comm.setCommDevice(device);
        bool ok = false;
        sync(underLease(rig.link, [&](const LineLease &l) { ok = rig.link.openLine(l).ok(); }));
        watcher.setEnabled(true);
        return ok && rig.link.state() == LineState::Open;
    }
    // The device goes away under the open port, and the next exchange finds
    // the line lost.
    void lose()
    {
        rig.comm.close();
        sync(underLease(rig.link, [](const LineLease &) {}));
    }
    // A few looks of the watcher go by: what must not happen has had its
    // chance.
    static void someLooks() { QTest::qWait(int(3 * LineWatcher::LookEvery.count())); }

    QTemporaryDir dir;
    LinkRig<CountingComm> rig;
    std::shared_ptr<Listing> listing;
    LineWatcher watcher;
};

} // namespace

class TestLineWatcher : public QObject
{
    Q_OBJECT
private slots:
    void init() { HeldWallClock::hold(QDateTime(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC)); }
    void cleanup() { HeldWallClock::release(); }
    void adapterFoundAgainByWhatItIs_data();
    void adapterFoundAgainByWhatItIs();
    void byIdLinkKnowsTheAdapterBehindIt();
    void portListAskedAfterADeviceCame();
    void refusingDeviceTriedLessAndLessOften();
};

void TestLineWatcher::adapterFoundAgainByWhatItIs_data()
{
    // The adapter that shows up under another name when ours went.
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("ours");

    QTest::newRow("ours") << "QEV0042" << 0x0403 << 0x6001 << true;
    QTest::newRow("another serial number") << "QEV0043" << 0x0403 << 0x6001 << false;
    // Serial numbers are the maker's own: another maker may use the same.
    QTest::newRow("another maker's, the same serial number")
        << "QEV0042" << 0x067b << 0x6001 << false;
    QTest::newRow("another product, the same serial number")
        << "QEV0042" << 0x0403 << 0x6015 << false;
}

void TestLineWatcher::adapterFoundAgainByWhatItIs()
{
    QFETCH(QString, serial);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(bool, ours);

    Watch w;
    const QString first = w.path(QStringLiteral("ttyUSB0"));
    const QString second = w.path(QStringLiteral("ttyUSB1"));
    QVERIFY(touch(first));
    w.listing->now = {adapter(first, QStringLiteral("QEV0042"))};
    QVERIFY(w.openOn(first));
    QVERIFY(w.watcher.adapterKnown());
    QSignalSpy lost(&w.watcher, &LineWatcher::lost);
    QSignalSpy reopened(&w.watcher, &LineWatcher::reopened);

    QVERIFY(changeIn(w.dir.path(), [&] { return QFile::remove(first); }));
    w.lose();
    QCOMPARE(lost.size(), 1);
    const int opensBefore = w.rig.comm.opens;
    QVERIFY(touch(second));
    w.listing->now = {adapter(second, serial, quint16(vendor), quint16(product))};
    const int asksBefore = w.listing->asks;

    if (ours) {
        QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, RealTimeMarginMs);
        QCOMPARE(reopened.at(0).at(0).toString(), second);
        QCOMPARE(w.rig.comm.deviceName(), second);
        QCOMPARE(w.rig.link.state(), LineState::Open);
        return;
    }
    // Asked about it twice over, each time with the chance to open it.
    QTRY_VERIFY_WITH_TIMEOUT(w.listing->asks >= asksBefore + 2 || !reopened.isEmpty(),
                             RealTimeMarginMs);
    Watch::someLooks();
    QCOMPARE(reopened.size(), 0);
    QCOMPARE(w.rig.comm.opens, opensBefore);
    QCOMPARE(w.rig.link.state(), LineState::Lost);
    QVERIFY(w.watcher.looking());
}

void TestLineWatcher::byIdLinkKnowsTheAdapterBehindIt()
{
    // The line named by its by-id link; the system lists the node the link
    // points to.
    Watch w;
    QVERIFY(QDir(w.dir.path()).mkdir(QStringLiteral("by-id")));
    const QString node = w.path(QStringLiteral("ttyUSB0"));
    const QString link = w.path(QStringLiteral("by-id/usb-QEV_Adapter_QEV0042-if00-port0"));
    QVERIFY(touch(node));
    QVERIFY(QFile::link(QStringLiteral("../ttyUSB0"), link));
    w.listing->now = {adapter(node, QStringLiteral("QEV0042"))};
    QVERIFY(w.openOn(link));
    QCOMPARE(w.watcher.device(), link);
    QVERIFY(w.watcher.adapterKnown());

    // Gone, node and link; back under another node with no link made for
    // it: found by what it is.
    QSignalSpy reopened(&w.watcher, &LineWatcher::reopened);
    QVERIFY(changeIn(w.path(QStringLiteral("by-id")), [&] { return QFile::remove(link); }));
    QVERIFY(QFile::remove(node));
    w.listing->now = {};
    w.lose();
    const QString back = w.path(QStringLiteral("ttyUSB3"));
    QVERIFY(touch(back));
    w.listing->now = {adapter(back, QStringLiteral("QEV0042"))};
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, RealTimeMarginMs);
    QCOMPARE(w.rig.comm.deviceName(), back);
    QCOMPARE(w.rig.link.state(), LineState::Open);
}

void TestLineWatcher::portListAskedAfterADeviceCame()
{
    Watch w;
    const QString first = w.path(QStringLiteral("ttyUSB0"));
    QVERIFY(touch(first));
    w.listing->now = {adapter(first, QStringLiteral("QEV0042"))};
    QVERIFY(w.openOn(first));
    QSignalSpy reopened(&w.watcher, &LineWatcher::reopened);

    // Lost with nothing coming or going: the slow list is not asked at
    // every look, only once ten seconds have passed.
    w.listing->now = {};
    w.lose();
    const int asksAtLoss = w.listing->asks;
    Watch::someLooks();
    QCOMPARE(w.listing->asks, asksAtLoss);
    HeldWallClock::advance(LineWatcher::ListAtLeastEvery);
    QTRY_VERIFY_WITH_TIMEOUT(w.listing->asks > asksAtLoss, RealTimeMarginMs);

    // A device comes; the system names it a moment before it can say which
    // adapter it is. The list is asked again at the next looks, with no
    // ten seconds to wait.
    const QString second = w.path(QStringLiteral("ttyUSB1"));
    w.listing->now = {adapter(second, QString(), 0, 0)};
    w.listing->later = QList<SerialPortEntry>{adapter(second, QStringLiteral("QEV0042"))};
    QVERIFY(changeIn(w.dir.path(), [&] { return touch(second); }));
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, RealTimeMarginMs);
    QCOMPARE(w.rig.comm.deviceName(), second);
    QVERIFY(!w.listing->later);
}

void TestLineWatcher::refusingDeviceTriedLessAndLessOften()
{
    // A device at its path (no adapter the system knows) that is there but
    // refuses to open: its permissions still being set, or another program
    // has it.
    Watch w;
    const QString device = w.path(QStringLiteral("ttyS4"));
    QVERIFY(touch(device));
    QVERIFY(w.openOn(device));
    QVERIFY(!w.watcher.adapterKnown());
    QSignalSpy lost(&w.watcher, &LineWatcher::lost);
    QSignalSpy reopened(&w.watcher, &LineWatcher::reopened);
    w.rig.comm.setOpenResult({CommError::Other, QStringLiteral("Permission denied")});
    const int opensBefore = w.rig.comm.opens;
    w.lose();
    QTRY_COMPARE_WITH_TIMEOUT(w.rig.comm.opens, opensBefore + 1, RealTimeMarginMs);

    // Each wait twice the one before, up to a minute.
    const std::chrono::seconds waits[] = {2s, 4s, 8s, 16s, 32s, 60s, 60s};
    for (const std::chrono::seconds wait : waits) {
        const int opens = w.rig.comm.opens;
        HeldWallClock::advance(wait - 1s);
        Watch::someLooks();
        QVERIFY2(w.rig.comm.opens == opens,
                 qPrintable(QStringLiteral("tried again before %1 s").arg(wait.count())));
        HeldWallClock::advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.comm.opens, opens + 1, RealTimeMarginMs);
        QCOMPARE(w.rig.link.state(), LineState::Lost);
    }
    QCOMPARE(reopened.size(), 0);

    // It opens at last: the line is back, and the loss was told only once.
    w.rig.comm.setOpenResult({});
    HeldWallClock::advance(LineWatcher::RetryAtMost);
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, RealTimeMarginMs);
    QCOMPARE(w.rig.link.state(), LineState::Open);
    QCOMPARE(reopened.at(0).at(0).toString(), device);
    QCOMPARE(lost.size(), 1);

    // Lost again, it starts over from the shortest wait.
    w.rig.comm.setOpenResult({CommError::Other, QStringLiteral("Permission denied")});
    const int opensAtLoss = w.rig.comm.opens;
    w.lose();
    QTRY_COMPARE_WITH_TIMEOUT(w.rig.comm.opens, opensAtLoss + 1, RealTimeMarginMs);
    HeldWallClock::advance(2s);
    QTRY_COMPARE_WITH_TIMEOUT(w.rig.comm.opens, opensAtLoss + 2, RealTimeMarginMs);
}

QTEST_GUILESS_MAIN(TestLineWatcher)
#include "tst_linewatcher.moc"
