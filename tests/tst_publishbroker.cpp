// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing against a real mosquitto on a free loopback port, with the
// polling reading the module simulator: what a dashboard subscribed to the
// broker receives, through an outage, the end of a run and a killed program
// (logins and host names are in tst_publishlogin).
#include "core/apptexts.h"
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/diskqueue.h"
#include "publish/topics.h"
#include "publishrig.h"
#include "queuefolder.h"
#include "tinydisk.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

namespace {

// The simulator at its known values and a broker of its own, as most tests
// here start.
struct SimAndBroker
{
    bool start() { return sim.start() && sim.setKnownValues() && broker.start(); }
    ModsimProcess sim{1};
    MqttBroker broker;
};

PublishOptions localOptions(int port, const QString &station, const QString &queueFolder)
{
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.station = station;
    o.queueFolder = queueFolder;
    return o;
}

// A cycle with every quantity, as the program's state messages are most of
// the time; at milliseconds from a fixed start.
CycleReadings fullCycle(qint64 ms)
{
    CycleReadings c;
    c.at = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL + ms, QTimeZone::utc());
    for (std::size_t i = 0; i < QuantityCount; ++i)
        c[static_cast<Quantity>(i)] = 1000.125 + double(ms % 1000) + double(i);
    return c;
}

} // namespace

class TestPublishBroker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readingsArriveOnTheirTopicsAndInState();
    void everyStateOfAnOutageArrivesOnceInOrder();
    void unacknowledgedGoAgainWhenTheBrokerDies();
    void endGivesAStalledBrokerTheFlushTimeOnly();
    void endFlushesAndKeepsTheRestForTheNextRun();
    void killedProgramLeavesItsWillOffline();
    void readOnlyQueueIsToldAndStatesGoStraight();
    void fullQueueDiskLosesNothingOnceTheBrokerIsBack();
    void secondProgramOfTheStationIsRefused();
    void twoStationsOfOneNameStopPuttingEachOtherOff();
    void aSwitchHandsTheQueueOnOnceTheOldOneHasEnded();
    void programEndWaitsForAPublisherLetGo();
    void aPublisherLetGoHoldsItsFolderUntilItsWorkerEnds();
};

void TestPublishBroker::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPublishBroker::readingsArriveOnTheirTopicsAndInState()
{
    SimAndBroker parts;
    QVERIFY(parts.start());
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(parts.broker.port(), {QStringLiteral("qev/tank1/#")}));

    PublishRig rig;
    rig.start(rig.options(parts.broker.port(), QStringLiteral("tank1")));
    const QString state = Topics::stateTopic(QStringLiteral("tank1"));
    // Two cycles at the least, so the pH's temperature is the thermistor's.
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.count(state) >= 3, 30000);
    rig.timer.stop();
    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().queued, 0, 10000);
    QCOMPARE(rig.publisher->status().state, PublishStatus::State::Connected);
    QCOMPARE(publishingMessages(rig.dialogs), QStringList());

    auto topic = [&](Quantity q) {
        return dashboard.last(Topics::quantityTopic(QStringLiteral("tank1"), q)).value_or("none");
    };
    // What the conversions make of the simulator's values, with a period.
    QCOMPARE(topic(Quantity::Therm1), QByteArray("25"));
    QCOMPARE(topic(Quantity::Therm2), QByteArray("18.5"));
    QCOMPARE(topic(Quantity::Therm3), QByteArray("21.25"));
    QCOMPARE(topic(Quantity::PhMillivolts), QByteArray("2800"));
    QCOMPARE(topic(Quantity::FlowHz), QByteArray("1000"));
    QCOMPARE(topic(Quantity::FlowLpm), QByteArray("8.7"));
    QCOMPARE(topic(Quantity::PhTemp), QByteArray("25"));
    QCOMPARE(topic(Quantity::Ph).toDouble(), rig.record.PhValue);
    QVERIFY(rig.record.PhValue > 7);
    QCOMPARE(topic(Quantity::TotalLiters).toDouble(), rig.record.TotalLiters);
    QVERIFY(rig.record.TotalLiters >= 0.14);
    QCOMPARE(dashboard.last(Topics::statusTopic(QStringLiteral("tank1"))), Topics::Online);

    // The last state holds the same numbers, and the states come in cycle order.
    const QJsonObject last = QJsonDocument::fromJson(dashboard.payloads(state).last()).object();
    QCOMPARE(last.value(QStringLiteral("therm2")).toDouble(), 18.5);
    QCOMPARE(last.value(QStringLiteral("flow_lpm")).toDouble(), 8.7);
    QCOMPARE(last.value(QStringLiteral("ph")).toDouble(), rig.record.PhValue);
    QCOMPARE(last.value(QStringLiteral("total_l")).toDouble(), rig.record.TotalLiters);
    QCOMPARE(stateTimes(dashboard, QStringLiteral("tank1")), toMs(rig.tee.cycleTimes));

    // A dashboard that comes later finds every quantity's last value kept.
    MqttSubscriber late;
    QVERIFY(late.subscribe(parts.broker.port(), {QStringLiteral("qev/tank1/+")}));
    QTRY_COMPARE_WITH_TIMEOUT(late.messages().size(), qsizetype(QuantityCount + 1), 10000);
    for (const MqttSubscriber::Message &m : late.messages())
        QVERIFY2(m.retained && m.topic != state, qPrintable(m.topic));
    QCOMPARE(late.last(Topics::quantityTopic(QStringLiteral("tank1"), Quantity::Therm3)),
             QByteArray("21.25"));
}

void TestPublishBroker::everyStateOfAnOutageArrivesOnceInOrder()
{
    SimAndBroker parts;
    QVERIFY(parts.start());
    // A historian with a persistent session: the broker keeps for it what
    // arrives before it is back itself.
    MqttSubscriber historian(QStringLiteral("historian"));
    QVERIFY(historian.subscribe(parts.broker.port(), {QStringLiteral("qev/tank2/state")}));

    PublishRig rig;
    rig.start(rig.options(parts.broker.port(), QStringLiteral("tank2")));
    QTRY_VERIFY_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank2")).size() >= 2, 30000);
    // Right after a state arrived, so none is on its way when the broker goes.
    const qsizetype before = stateTimes(historian, QStringLiteral("tank2")).size();
    QTRY_VERIFY_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank2")).size() > before, 10000);
    parts.broker.stop();
    const qsizetype cyclesAtStop = rig.tee.cycleTimes.size();

    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().state, PublishStatus::State::Reconnecting,
                              10000);
    QVERIFY(!rig.publisher->status().reason.isEmpty());
    // Thirty seconds away; polling goes on and the states wait on disk.
    QTest::qWait(30000);
    QVERIFY(rig.tee.cycleTimes.size() >= cyclesAtStop + 30000 / PublishRig::TickMs / 2);
    QVERIFY(rig.publisher->status().queued >= 30000 / PublishRig::TickMs / 2);
    QCOMPARE(publishingMessages(rig.dialogs), QStringList());

    QVERIFY(parts.broker.start());
    // Reconnecting backs off up to a minute.
    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().state, PublishStatus::State::Connected,
                              90000);
    QTRY_VERIFY_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank2")).size() >=
                                 rig.tee.cycleTimes.size() - 1,
                             60000);
    rig.timer.stop();
    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().queued, 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank2")).size(),
                              rig.tee.cycleTimes.size(), 30000);
    // Each once, in the order taken: the outage's among them, before the newer ones.
    QCOMPARE(stateTimes(historian, QStringLiteral("tank2")), toMs(rig.tee.cycleTimes));
    QCOMPARE(rig.publisher->status().dropped, 0);
}

void TestPublishBroker::unacknowledgedGoAgainWhenTheBrokerDies()
{
    SimAndBroker parts;
    QVERIFY(parts.start());
    MqttSubscriber historian(QStringLiteral("historian"));
    QVERIFY(historian.subscribe(parts.broker.port(), {QStringLiteral("qev/tank7/state")}));
    // The historian's session on the broker's disk, for the broker's next
    // life: two saves after the subscription, so one began after it.
    const QString db = parts.broker.persistenceFile();
    const QDateTime subscribed = QDateTime::currentDateTime();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(db).lastModified() > subscribed, 20000);
    const QDateTime firstSave = QFileInfo(db).lastModified();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(db).lastModified() > firstSave, 20000);

    PublishRig rig;
    rig.start(rig.options(parts.broker.port(), QStringLiteral("tank7")));
    QTRY_VERIFY_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank7")).size() >= 2, 30000);
    // The broker hangs: states go out on the open connection, none is
    // acknowledged; then it dies with them unread.
    parts.broker.pause();
    const qsizetype cyclesAtPause = rig.tee.cycleTimes.size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.tee.cycleTimes.size() >= cyclesAtPause + 4, 10000);
    QVERIFY(rig.publisher->status().queued >= 3);
    parts.broker.kill();
    QVERIFY(parts.broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().state, PublishStatus::State::Connected,
                              30000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.tee.cycleTimes.size() >= cyclesAtPause + 8, 10000);
    rig.timer.stop();
    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().queued, 0, 30000);
    // None lost, in order. A broker killed outright may hand the historian
    // again what its last save still had as unacknowledged; receivers tell
    // repeats by the time stamp, and so does this test.
    const auto distinct = [&] {
        QList<QDateTime> out;
        for (const QDateTime &t : stateTimes(historian, QStringLiteral("tank7")))
            if (!out.contains(t))
                out << t;
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(distinct().size(), rig.tee.cycleTimes.size(), 30000);
    QCOMPARE(distinct(), toMs(rig.tee.cycleTimes));
}

void TestPublishBroker::endGivesAStalledBrokerTheFlushTimeOnly()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    QueueFolder dir;
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = QStringLiteral("tank8");
    o.queueFolder = dir.filePath(QStringLiteral("queue"));
    auto publisher = std::make_unique<Publisher>(o, nullptr);
    publisher->start();
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().state, PublishStatus::State::Connected, 20000);
    broker.pause();
    CycleReadings c;
    for (int i = 0; i < 4; ++i) {
        c.at = QDateTime::currentDateTimeUtc().addMSecs(i);
        // The last accepted nothing: no state for it.
        c[Quantity::Therm1] = i < 3 ? std::optional<double>(20 + i) : std::nullopt;
        publisher->cycleFinished(c);
    }
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().queued, 3, 10000);
    // The broker takes nothing; the end does not wait for it beyond the flush time.
    QSignalSpy finished(publisher.get(), &Publisher::finished);
    publisher->finish();
    QVERIFY(finished.wait(int(Publisher::FlushTime.count()) + 10000));
    QCOMPARE(publisher->status().queued, 3);
    publisher.reset();
    broker.resume();
    // The next run finds them.
    DiskQueue q(o.queueFolder);
    QVERIFY(q.open());
    QCOMPARE(q.pending(), 3);
}

void TestPublishBroker::endFlushesAndKeepsTheRestForTheNextRun()
{
    SimAndBroker parts;
    QVERIFY(parts.start());
    const int port = parts.broker.port();
    parts.broker.stop();

    PublishRig rig;
    const PublishOptions o = rig.options(port, QStringLiteral("tank5"));
    rig.start(o);
    QTRY_VERIFY_WITH_TIMEOUT(rig.tee.cycleTimes.size() >= 5, 20000);
    rig.timer.stop();
    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().queued, qint64(rig.tee.cycleTimes.size()),
                              10000);
    // The end with the broker away: it waits no longer than the flush time.
    QSignalSpy finished(rig.publisher.get(), &Publisher::finished);
    rig.publisher->finish();
    QVERIFY(finished.wait(5000));
    QCOMPARE(rig.publisher->status().state, PublishStatus::State::Finished);
    rig.tee.target = nullptr;
    rig.publisher.reset();

    // The next run, the broker back: the last run's states go first, in order.
    QVERIFY(parts.broker.start());
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(parts.broker.port(), {QStringLiteral("qev/tank5/#")}));
    Publisher next(o, nullptr);
    next.start();
    QTRY_COMPARE_WITH_TIMEOUT(stateTimes(dashboard, QStringLiteral("tank5")),
                              toMs(rig.tee.cycleTimes), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(next.status().queued, 0, 10000);
    // A clean end says offline itself, the will stays unused.
    QSignalSpy done(&next, &Publisher::finished);
    next.finish();
    QVERIFY(done.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last(Topics::statusTopic(QStringLiteral("tank5"))),
                              Topics::Offline, 5000);
}

void TestPublishBroker::killedProgramLeavesItsWillOffline()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(broker.port(), {QStringLiteral("qev/tank6/status")}));
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PUBLISHCHILD_PATH),
                {QString::number(broker.port()), QStringLiteral("tank6"), dir.path()});
    QVERIFY(child.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last(Topics::statusTopic(QStringLiteral("tank6"))),
                              Topics::Online, 20000);
    child.kill(); // SIGKILL: no goodbye, the socket just closes
    QVERIFY(child.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last(Topics::statusTopic(QStringLiteral("tank6"))),
                              Topics::Offline, 20000);
}

void TestPublishBroker::readOnlyQueueIsToldAndStatesGoStraight()
{
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    // An empty queue folder, as a run before left it, on a disk now read-only.
    const QString folder = disk.filePath(QStringLiteral("qev/publish-queue/tank9"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(disk.remountReadOnly());
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(broker.port(), {QStringLiteral("qev/tank9/state")}));

    ScriptedDialogs dialogs;
    Publisher publisher(localOptions(broker.port(), QStringLiteral("tank9"), folder), &dialogs);
    publisher.start();
    QTRY_COMPARE_WITH_TIMEOUT(publisher.status().state, PublishStatus::State::Connected, 20000);
    QList<QDateTime> sent;
    for (int i = 0; i < 5; ++i) {
        const CycleReadings c = fullCycle(i);
        sent << c.at;
        publisher.cycleFinished(c);
    }
    QTRY_COMPARE_WITH_TIMEOUT(stateTimes(dashboard, QStringLiteral("tank9")), sent, 10000);
    // Told once, with the system's reason; none dropped while the broker takes them.
    QCOMPARE(dialogs.messageTexts(), QStringList{AppTexts::publishQueueFailed(
                                         folder, QString::fromLocal8Bit(std::strerror(EROFS)))});
    QTRY_COMPARE_WITH_TIMEOUT(publisher.status().unqueued, 5, 5000);
    QCOMPARE(publisher.status().dropped, 0);
    QCOMPARE(publisher.status().queued, 0);
    QVERIFY(publisher.status().text().endsWith(QStringLiteral(", 0 queued, 5 sent unqueued")));
}

void TestPublishBroker::fullQueueDiskLosesNothingOnceTheBrokerIsBack()
{
    TinyDisk disk(QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    disk.fill(16 * 1024);
    const QString folder = disk.filePath(QStringLiteral("queue"));
    MqttBroker broker;
    QVERIFY(broker.start());
    // A historian whose session the broker keeps while it is away itself.
    MqttSubscriber historian(QStringLiteral("historian"));
    QVERIFY(historian.subscribe(broker.port(), {QStringLiteral("qev/tank10/state")}));
    broker.stop();

    PublishWorker::Tuning tuning;
    tuning.maxRetry = std::chrono::milliseconds(1000);
    ScriptedDialogs dialogs;
    Publisher publisher(localOptions(broker.port(), QStringLiteral("tank10"), folder), &dialogs,
                        tuning);
    publisher.start();
    // The outage: more states than the disk has room for.
    constexpr int Away = 250;
    QList<QDateTime> taken;
    for (int i = 0; i < Away; ++i) {
        const CycleReadings c = fullCycle(i);
        taken << c.at;
        publisher.cycleFinished(c);
    }
    QTRY_COMPARE_WITH_TIMEOUT(publisher.status().queued + publisher.status().dropped, Away, 20000);
    const qint64 droppedAway = publisher.status().dropped;
    QVERIFY(droppedAway > 0);
    QVERIFY(publisher.status().queued > 0);
    // Told once each: the full disk, and the broker that was never reached
    // this run (nothing listens at its port).
    QCOMPARE(dialogs.messageTexts().count(AppTexts::publishQueueFull(folder)), 1);
    QCOMPARE(dialogs.messageTexts().size(), 2);
    QVERIFY2(dialogs.messageTexts().filter(QStringLiteral("cannot be reached")).size() == 1,
             qPrintable(dialogs.recorded()));

    QVERIFY(broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(publisher.status().state, PublishStatus::State::Connected, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(publisher.status().queued, 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank10")).size(),
                              Away - droppedAway, 20000);
    // Back and connected, states in bursts of ten: the space the broker's
    // records took is the queue's again, and a state that finds the disk
    // full while the ones before it are on their way goes straight after them.
    for (int i = Away; i < Away + 100; ++i) {
        const CycleReadings c = fullCycle(i);
        taken << c.at;
        publisher.cycleFinished(c);
        if (i % 10 == 9)
            QTRY_COMPARE_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank10")).size(),
                                      i + 1 - droppedAway, 10000);
    }
    // The oldest of the outage made room for the newer; after it, nothing
    // lost, nothing out of order.
    QCOMPARE(stateTimes(historian, QStringLiteral("tank10")), taken.mid(droppedAway));
    QTRY_COMPARE_WITH_TIMEOUT(publisher.status().queued, 0, 10000);
    QCOMPARE(publisher.status().dropped, droppedAway);
    // Nothing more told after the broker came back.
    QCOMPARE(dialogs.messageTexts().size(), 2);
}

void TestPublishBroker::secondProgramOfTheStationIsRefused()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber dashboard;
    const QString status = Topics::statusTopic(QStringLiteral("tank11"));
    QVERIFY(dashboard.subscribe(broker.port(), {status}));
    QueueFolder dir;
    const QString folder = dir.filePath(QStringLiteral("queue"));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(PUBLISHCHILD_PATH),
                {QString::number(broker.port()), QStringLiteral("tank11"), folder});
    QVERIFY(first.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last(status), Topics::Online, 20000);

    ScriptedDialogs dialogs;
    Publisher second(localOptions(broker.port(), QStringLiteral("tank11"), folder), &dialogs);
    QSignalSpy problem(&second, &Publisher::problem);
    second.start();
    QVERIFY(problem.wait(10000));
    QCOMPARE(dialogs.messageTexts(),
             QStringList{AppTexts::publishStationInUse(QStringLiteral("tank11"), folder)});
    QTRY_COMPARE_WITH_TIMEOUT(second.status().state, PublishStatus::State::Off, 5000);
    second.cycleFinished(fullCycle(1));
    // The first goes on undisturbed: no second client under the station's
    // name puts it off the broker. Waiting is the proof here.
    QTest::qWait(3000);
    QCOMPARE(dashboard.payloads(status), QList<QByteArray>{Topics::Online});
    QCOMPARE(second.status().dropped, 0);
    QCOMPARE(dialogs.messageTexts().size(), 1);
    first.kill();
    QVERIFY(first.waitForFinished(5000));
}

void TestPublishBroker::twoStationsOfOneNameStopPuttingEachOtherOff()
{
    // Two programs named alike with a data folder each: nothing locks one
    // out, and both log in as qev-tank11, so the broker hands the session
    // to whichever logged in last.
    MqttBroker broker;
    QVERIFY(broker.start());
    QueueFolder dirA;
    QueueFolder dirB;
    ScriptedDialogs dialogsA;
    ScriptedDialogs dialogsB;
    Publisher a(localOptions(broker.port(), QStringLiteral("tank11"),
                             dirA.filePath(QStringLiteral("queue"))),
                &dialogsA);
    Publisher b(localOptions(broker.port(), QStringLiteral("tank11"),
                             dirB.filePath(QStringLiteral("queue"))),
                &dialogsB);
    a.start();
    QTRY_COMPARE_WITH_TIMEOUT(a.status().state, PublishStatus::State::Connected, 20000);
    b.start();
    const auto told = [](const ScriptedDialogs &d) {
        int n = 0;
        for (const QString &t : d.messageTexts())
            n += t.contains(QStringLiteral("Another program publishes as station \"tank11\"")) ? 1
                                                                                               : 0;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(told(dialogsA) + told(dialogsB) > 0, 60000);
    Publisher &quiet = told(dialogsA) > 0 ? a : b;
    Publisher &other = told(dialogsA) > 0 ? b : a;
    // The one that saw it waits long, and says why, rather than taking the
    // session back every second.
    QCOMPARE(quiet.status().state, PublishStatus::State::Reconnecting);
    QVERIFY2(quiet.status().retryInS >= 600, qPrintable(quiet.status().text()));
    QVERIFY2(quiet.status().reason.contains(QStringLiteral("another program")),
             qPrintable(quiet.status().reason));
    QTRY_COMPARE_WITH_TIMEOUT(other.status().state, PublishStatus::State::Connected, 20000);
    // Nothing more happens: the other keeps its session, nobody is told
    // again. Waiting is the proof.
    QSignalSpy otherStatus(&other, &Publisher::statusChanged);
    QTest::qWait(6000);
    QCOMPARE(other.status().state, PublishStatus::State::Connected);
    for (const QList<QVariant> &s : otherStatus)
        QCOMPARE(s.at(0).value<PublishStatus>().state, PublishStatus::State::Connected);
    QCOMPARE(told(dialogsA) + told(dialogsB), 1);
    QCOMPARE(quiet.status().state, PublishStatus::State::Reconnecting);
}

void TestPublishBroker::aSwitchHandsTheQueueOnOnceTheOldOneHasEnded()
{
    MqttBroker old;
    MqttBroker next;
    QVERIFY(old.start());
    QVERIFY(next.start());
    MqttSubscriber historian;
    QVERIFY(historian.subscribe(next.port(), {QStringLiteral("qev/tank4/state")}));
    QueueFolder dir;
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = old.port();
    o.station = QStringLiteral("tank4");
    o.queueFolder = dir.filePath(QStringLiteral("queue"));
    auto publisher = std::make_unique<Publisher>(o, nullptr);
    publisher->start();
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().state, PublishStatus::State::Connected, 20000);
    // The old broker hangs with three states unacknowledged.
    old.pause();
    QList<QDateTime> times;
    CycleReadings c;
    for (int i = 0; i < 3; ++i) {
        c.at = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL + i * 1000, QTimeZone::utc());
        c[Quantity::Therm1] = 20 + i;
        publisher->cycleFinished(c);
        times << c.at;
    }
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().queued, 3, 10000);
    QSignalSpy oldFinished(publisher.get(), &Publisher::finished);

    // The operator switches brokers: the old publisher is let go of while
    // its flush time runs; the new one takes the queue over once it ends.
    publisher.reset();
    o.port = next.port();
    Publisher switched(o, nullptr);
    switched.start();
    QTRY_COMPARE_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank4")), times, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(switched.status().queued, 0, 10000);
    QSignalSpy done(&switched, &Publisher::finished);
    switched.finish();
    QVERIFY(done.wait(10000));
    old.resume();
    // Each once, and the next run finds nothing left to send.
    QCOMPARE(stateTimes(historian, QStringLiteral("tank4")), times);
    DiskQueue q(o.queueFolder);
    QVERIFY(q.open());
    QCOMPARE(q.pending(), 0);
}

void TestPublishBroker::programEndWaitsForAPublisherLetGo()
{
    // A program that lets go of its publisher and leaves its event loop at
    // once still says goodbye to the broker before the process ends.
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(broker.port(), {QStringLiteral("qev/tank6/status")}));
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PUBLISHCHILD_PATH),
                {QString::number(broker.port()), QStringLiteral("tank6"), dir.path(),
                 QStringLiteral("quit")});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(dashboard.last(Topics::statusTopic(QStringLiteral("tank6"))),
                              Topics::Offline, 20000);
    // The goodbye, not the will: the broker saw a clean disconnect.
    QTRY_VERIFY2_WITH_TIMEOUT(broker.log().contains(QStringLiteral("qev-tank6 disconnected")),
                              qPrintable(broker.log()), 10000);
    QVERIFY2(!broker.log().contains(QStringLiteral("qev-tank6 closed its connection")),
             qPrintable(broker.log()));
}

QTEST_GUILESS_MAIN(TestPublishBroker)
void TestPublishBroker::aPublisherLetGoHoldsItsFolderUntilItsWorkerEnds()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("queue"));
    // Nobody at port 1: the worker keeps trying until it is let go.
    auto publisher =
        std::make_unique<Publisher>(localOptions(1, QStringLiteral("tank12"), folder), nullptr);
    QVERIFY(!Publisher::holdsFolder(folder));
    publisher->start();
    QVERIFY(Publisher::holdsFolder(folder));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/lock")), 10000);
    publisher.reset();
    // Gone here, its worker still finishes with the folder on its own thread.
    QVERIFY(Publisher::holdsFolder(folder));
    QTRY_VERIFY_WITH_TIMEOUT(!Publisher::holdsFolder(folder),
                             static_cast<int>(Publisher::FlushTime.count()) + 5000);
}

#include "tst_publishbroker.moc"
