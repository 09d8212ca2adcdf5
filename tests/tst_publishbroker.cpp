// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing against a real mosquitto on a free loopback port, with the
// polling reading the module simulator: what a dashboard subscribed to the
// broker receives, through an outage, a refused login and a killed program.
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/diskqueue.h"
#include "publish/topics.h"
#include "publishrig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

QDateTime stateTime(const QByteArray &json)
{
    return QDateTime::fromString(
        QJsonDocument::fromJson(json).object().value(QStringLiteral("time")).toString(),
        Qt::ISODateWithMs);
}

QList<QDateTime> stateTimes(const MqttSubscriber &sub, const QString &station)
{
    QList<QDateTime> out;
    for (const QByteArray &p : sub.payloads(Topics::stateTopic(station), false))
        out << stateTime(p);
    return out;
}

// Cycle times as the state messages carry them: milliseconds, UTC.
QList<QDateTime> toMs(const QList<QDateTime> &times)
{
    QList<QDateTime> out;
    for (const QDateTime &t : times)
        out << QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), QTimeZone::utc());
    return out;
}

// What publishing told the operator; on a busy machine the polling may tell
// of a late module reply now and then, which is not this test's business.
QStringList publishingMessages(const ScriptedDialogs &dialogs)
{
    QStringList out;
    for (const QString &text : dialogs.messageTexts())
        if (text.contains(QStringLiteral("MQTT")) || text.contains(QStringLiteral("publishing")))
            out << text;
    return out;
}

bool setModules(ModsimProcess &sim)
{
    for (const char *cmd :
         {"value 5 1000", "value 6 2800", "value 1 25", "value 2 18.5", "value 3 21.25"})
        if (sim.command(QString::fromLatin1(cmd)) != QStringLiteral("ok"))
            return false;
    return true;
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
    void login_data();
    void login();
    void hostNames_data();
    void hostNames();
    void endFlushesAndKeepsTheRestForTheNextRun();
    void killedProgramLeavesItsWillOffline();
};

void TestPublishBroker::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPublishBroker::readingsArriveOnTheirTopicsAndInState()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(setModules(sim));
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(broker.port(), {QStringLiteral("qev/tank1/#")}));

    PublishRig rig;
    rig.start(rig.options(broker.port(), QStringLiteral("tank1")));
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
    QVERIFY(late.subscribe(broker.port(), {QStringLiteral("qev/tank1/+")}));
    QTRY_COMPARE_WITH_TIMEOUT(late.messages().size(), qsizetype(QuantityCount + 1), 10000);
    for (const MqttSubscriber::Message &m : late.messages())
        QVERIFY2(m.retained && m.topic != state, qPrintable(m.topic));
    QCOMPARE(late.last(Topics::quantityTopic(QStringLiteral("tank1"), Quantity::Therm3)),
             QByteArray("21.25"));
}

void TestPublishBroker::everyStateOfAnOutageArrivesOnceInOrder()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(setModules(sim));
    MqttBroker broker;
    QVERIFY(broker.start());
    // A historian with a persistent session: the broker keeps for it what
    // arrives before it is back itself.
    MqttSubscriber historian(QStringLiteral("historian"));
    QVERIFY(historian.subscribe(broker.port(), {QStringLiteral("qev/tank2/state")}));

    PublishRig rig;
    rig.start(rig.options(broker.port(), QStringLiteral("tank2")));
    QTRY_VERIFY_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank2")).size() >= 2, 30000);
    // Right after a state arrived, so none is on its way when the broker goes.
    const qsizetype before = stateTimes(historian, QStringLiteral("tank2")).size();
    QTRY_VERIFY_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank2")).size() > before, 10000);
    broker.stop();
    const qsizetype cyclesAtStop = rig.tee.cycleTimes.size();

    QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().state, PublishStatus::State::Reconnecting,
                              10000);
    QVERIFY(!rig.publisher->status().reason.isEmpty());
    // Thirty seconds away; polling goes on and the states wait on disk.
    QTest::qWait(30000);
    QVERIFY(rig.tee.cycleTimes.size() >= cyclesAtStop + 30000 / PublishRig::TickMs / 2);
    QVERIFY(rig.publisher->status().queued >= 30000 / PublishRig::TickMs / 2);
    QCOMPARE(publishingMessages(rig.dialogs), QStringList());

    QVERIFY(broker.start());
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
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(setModules(sim));
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber historian(QStringLiteral("historian"));
    QVERIFY(historian.subscribe(broker.port(), {QStringLiteral("qev/tank7/state")}));
    // The historian's session on the broker's disk, for the broker's next life.
    QTest::qWait(2500);

    PublishRig rig;
    rig.start(rig.options(broker.port(), QStringLiteral("tank7")));
    QTRY_VERIFY_WITH_TIMEOUT(stateTimes(historian, QStringLiteral("tank7")).size() >= 2, 30000);
    // The broker hangs: states go out on the open connection, none is
    // acknowledged; then it dies with them unread.
    broker.pause();
    const qsizetype cyclesAtPause = rig.tee.cycleTimes.size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.tee.cycleTimes.size() >= cyclesAtPause + 4, 10000);
    QVERIFY(rig.publisher->status().queued >= 3);
    broker.kill();
    QVERIFY(broker.start());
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
    QTemporaryDir dir;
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

void TestPublishBroker::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("refused") << "Wrong-Pass-1" << false;
    QTest::newRow("accepted") << "Right-Pass-2" << true;
}

void TestPublishBroker::login()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(setModules(sim));
    MqttBroker broker(MqttBroker::Login{QStringLiteral("op"), QStringLiteral("Right-Pass-2")});
    QVERIFY(broker.start());

    PublishRig rig;
    PublishOptions o = rig.options(broker.port(), QStringLiteral("tank3"));
    o.user = QStringLiteral("op");
    o.password = password;
    rig.start(o);
    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().state, PublishStatus::State::Connected,
                                  20000);
        QCOMPARE(publishingMessages(rig.dialogs), QStringList());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(publishingMessages(rig.dialogs).size(), 1, 20000);
    const QString text = publishingMessages(rig.dialogs).first();
    QVERIFY2(text.contains(QStringLiteral("refused the login as \"op\"")) &&
                 text.contains(QStringLiteral("127.0.0.1")),
             qPrintable(text));
    QVERIFY(!text.contains(password));
    // It tries again (1 s, 2 s, 4 s later) without telling the operator again,
    // and the polling goes on all along.
    const qsizetype cycles = rig.tee.cycleTimes.size();
    QTRY_VERIFY_WITH_TIMEOUT(broker.log().count(QStringLiteral("not authorised")) >= 3, 30000);
    QCOMPARE(publishingMessages(rig.dialogs).size(), 1);
    QVERIFY(rig.tee.cycleTimes.size() > cycles + 5);
    QCOMPARE(rig.readings.readouts.value(Readout::Therm2), QStringLiteral("18,5"));
    QCOMPARE(rig.publisher->status().state, PublishStatus::State::Reconnecting);
    QVERIFY(rig.publisher->status().queued > 5);
    QVERIFY(!rig.publisher->status().text().contains(password));
}

void TestPublishBroker::hostNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("found");
    // Whatever order the name's addresses come in, the broker listens on one.
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("no such host") << "no-such-host.invalid" << false;
}

void TestPublishBroker::hostNames()
{
    QFETCH(QString, host);
    QFETCH(bool, found);
    MqttBroker broker;
    QVERIFY(broker.start());
    QTemporaryDir dir;
    PublishOptions o;
    o.host = host;
    o.port = broker.port();
    o.station = QStringLiteral("tank9");
    o.queueFolder = dir.filePath(QStringLiteral("queue"));
    ScriptedDialogs dialogs;
    Publisher publisher(o, &dialogs);
    publisher.start();
    if (found) {
        QTRY_COMPARE_WITH_TIMEOUT(publisher.status().state, PublishStatus::State::Connected, 20000);
        QVERIFY(dialogs.messages.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 60000);
    QVERIFY2(dialogs.messages.first().text.contains(QStringLiteral("cannot be found")),
             qPrintable(dialogs.messages.first().text));
    QCOMPARE(publisher.status().state, PublishStatus::State::Reconnecting);
    QSignalSpy finished(&publisher, &Publisher::finished);
    publisher.finish();
    QVERIFY(finished.wait(10000));
}

void TestPublishBroker::endFlushesAndKeepsTheRestForTheNextRun()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(setModules(sim));
    MqttBroker broker;
    QVERIFY(broker.start());
    const int port = broker.port();
    broker.stop();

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
    QVERIFY(broker.start());
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(broker.port(), {QStringLiteral("qev/tank5/#")}));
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

QTEST_GUILESS_MAIN(TestPublishBroker)
#include "tst_publishbroker.moc"
