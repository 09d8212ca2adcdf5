// SPDX-License-Identifier: GPL-3.0-or-later
// The plant told of the alarms over a real broker: every transition as an
// event, in order, none lost through an outage; the active set retained; a
// Home Assistant binary sensor per alarm beside the sensors.
#include "alarms/alarmengine.h"
#include "alarms/alarmstore.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/publisher.h"
#include "publish/publishoptions.h"
#include "publish/topics.h"
#include "queuefolder.h"
#include "settings/settings.h"
#include "testlocale.h"
#include "windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString Station = QStringLiteral("tank5");

// "<tag> <event> <time>" of each event the plant received, in order.
QStringList eventsSeen(const MqttSubscriber &plant)
{
    QStringList seen;
    for (const QByteArray &p : plant.payloads(Topics::alarmTopic(Station), false)) {
        const QJsonObject o = QJsonDocument::fromJson(p).object();
        seen << o.value(QStringLiteral("tag")).toString() + u' ' +
                    o.value(QStringLiteral("event")).toString() + u' ' +
                    o.value(QStringLiteral("time")).toString();
    }
    return seen;
}

QString described(const AlarmTransition &t)
{
    return t.tag + u' ' + AlarmNames::eventName(t.event) + u' ' +
           t.at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

namespace {

// pH H high and thermistor 2 L low, both without delays.
AlarmDefinitions phHighTherm2Low()
{
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0.05, 0s, 0s, AlarmPriority::High, false},
                   {Quantity::Therm2, AlarmLimit::L, 5, 1, 0s, 0s, AlarmPriority::Low, false}};
    return defs;
}

} // namespace

class TestAlarmPublish : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void eventsOfAnOutageArriveInOrder();
    void eventsBeforePublishingStartsArriveInOrder();
};

void TestAlarmPublish::eventsOfAnOutageArriveInOrder()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber plant(QStringLiteral("plant"));
    QVERIFY(plant.subscribe(broker.port(), {QStringLiteral("qev/tank5/#")}));

    // Made before the program, so it goes after the program's publisher
    // has let go of it.
    QueueFolder queue;
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    // The queue ages its records by the real time: the program's clock
    // stands at it, and each step moves it on by a second.
    w.clock.current = QDateTime::currentDateTime();
    w.monitor.setAlarmDefinitionsForRun(phHighTherm2Low());
    w.monitor.start();
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = Station;
    o.queueFolder = queue.filePath(QStringLiteral("queue"));
    o.haDiscovery = true;
    w.monitor.startPublishing(o, true);
    Publisher *publisher = w.monitor.publisher();
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().state, PublishStatus::State::Connected, 20000);

    AlarmEngine &alarms = w.monitor.alarms();
    QStringList made;
    connect(&alarms, &AlarmEngine::transition, this,
            [&made](const AlarmTransition &t) { made << described(t); });
    // Each step a second on from the last, so each event has a time of its own.
    const auto step = [&](const std::function<void()> &what) {
        w.clock.current = w.clock.current.addSecs(1);
        what();
    };
    const auto reading = [&](Quantity q, double v) { step([&] { alarms.readingAccepted(q, v); }); };
    reading(Quantity::Ph, 8.7);
    step([&] { alarms.acknowledge(QStringLiteral("ph_h"), QStringLiteral("op")); });
    QTRY_COMPARE_WITH_TIMEOUT(eventsSeen(plant), made, 20000);

    broker.stop();
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().state, PublishStatus::State::Reconnecting, 20000);
    // While the broker is away the alarms go on; their events wait on disk.
    reading(Quantity::Ph, 8.0);
    reading(Quantity::Therm2, 4.5);
    reading(Quantity::Ph, 9.1);
    step([&] {
        alarms.shelve(QStringLiteral("therm2_l"), 10min, QStringLiteral("ice"),
                      QStringLiteral("op"));
    });
    reading(Quantity::Ph, 7.9);
    step([&] { alarms.acknowledgeAll(QStringLiteral("op")); });
    QCOMPARE(made.size(), 8);
    QTRY_VERIFY_WITH_TIMEOUT(publisher->status().queued >= 5, 20000);

    QVERIFY(broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(publisher->status().state, PublishStatus::State::Connected, 90000);
    // Each once, in the order they happened.
    QTRY_COMPARE_WITH_TIMEOUT(eventsSeen(plant).size(), made.size(), 30000);
    QCOMPARE(eventsSeen(plant), made);
    QCOMPARE(publisher->status().dropped, 0);

    // The retained set: what is not normal now; here only the shelved one.
    QTRY_VERIFY_WITH_TIMEOUT(
        plant.last(Topics::stationTopic(Station, Topics::AlarmsLevel)).has_value(), 10000);
    const auto activeSet = [&plant] {
        return QJsonDocument::fromJson(
                   plant.last(Topics::stationTopic(Station, Topics::AlarmsLevel)).value_or(""))
            .array();
    };
    QTRY_COMPARE_WITH_TIMEOUT(activeSet().size(), 1, 10000);
    const QJsonObject shelved = activeSet().at(0).toObject();
    QCOMPARE(shelved.value(QStringLiteral("tag")).toString(), QStringLiteral("therm2_l"));
    QCOMPARE(shelved.value(QStringLiteral("state")).toString(), QStringLiteral("shelved"));
    QCOMPARE(shelved.value(QStringLiteral("value")).toDouble(), 4.5);
    QCOMPARE(shelved.value(QStringLiteral("limit")).toDouble(), 5.0);
    QCOMPARE(shelved.value(QStringLiteral("priority")).toString(), QStringLiteral("low"));

    // Home Assistant: a binary sensor per alarm, on the sensors' device and
    // going unavailable with them.
    MqttSubscriber ha;
    QVERIFY(ha.subscribe(broker.port(), {QStringLiteral("homeassistant/#")}));
    const QString sensorTopic = QStringLiteral("homeassistant/sensor/qev_tank5_ph/config");
    const QString alarmTopic =
        QStringLiteral("homeassistant/binary_sensor/qev_tank5_alarm_ph_h/config");
    QTRY_VERIFY_WITH_TIMEOUT(ha.last(alarmTopic) && ha.last(sensorTopic), 10000);
    const QJsonObject sensor = QJsonDocument::fromJson(*ha.last(sensorTopic)).object();
    const QJsonObject alarm = QJsonDocument::fromJson(*ha.last(alarmTopic)).object();
    QCOMPARE(alarm.value(QStringLiteral("device_class")).toString(), QStringLiteral("problem"));
    QCOMPARE(alarm.value(QStringLiteral("device")), sensor.value(QStringLiteral("device")));
    QCOMPARE(alarm.value(QStringLiteral("availability_topic")),
             sensor.value(QStringLiteral("availability_topic")));
    QCOMPARE(alarm.value(QStringLiteral("state_topic")).toString(),
             QStringLiteral("qev/tank5/alarms"));
    QVERIFY(alarm.value(QStringLiteral("value_template"))
                .toString()
                .contains(QStringLiteral("'ph_h'")));
    QVERIFY(ha.last(QStringLiteral("homeassistant/binary_sensor/qev_tank5_alarm_therm2_l/config")));
    QVERIFY(ha.last(QStringLiteral("homeassistant/binary_sensor/qev_tank5_alarm_comm_ph/config")));
}

void TestAlarmPublish::eventsBeforePublishingStartsArriveInOrder()
{
    // A shelf that ran out while the program was down ends as the held
    // alarms are restored, before publishing starts; an alarm raised before
    // the publisher is there: both reach the plant, in their order, and
    // what happens once it is there comes after them.
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber plant(QStringLiteral("plant"));
    QVERIFY(plant.subscribe(broker.port(), {QStringLiteral("qev/tank5/#")}));

    // Made before the program, so it goes after the program's publisher
    // has let go of it.
    QueueFolder queue;
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    w.clock.current = QDateTime::currentDateTime();
    w.monitor.setAlarmDefinitionsForRun(phHighTherm2Low());
    {
        Settings store;
        HeldAlarm shelf;
        shelf.tag = QStringLiteral("therm2_l");
        shelf.state = AlarmState::Shelved;
        shelf.until = w.clock.current.addSecs(-60).toUTC();
        shelf.note = QStringLiteral("ice");
        saveHeldAlarms(store, {shelf});
        QVERIFY(!store.save());
    }
    AlarmEngine &alarms = w.monitor.alarms();
    QStringList made;
    connect(&alarms, &AlarmEngine::transition, this,
            [&made](const AlarmTransition &t) { made << described(t); });
    w.monitor.start();
    QCOMPARE(made.size(), 1);
    QVERIFY2(made[0].startsWith(QLatin1String("therm2_l unshelved ")), qPrintable(made[0]));
    w.clock.current = w.clock.current.addSecs(1);
    alarms.readingAccepted(Quantity::Ph, 8.7);
    QCOMPARE(made.size(), 2);

    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = Station;
    o.queueFolder = queue.filePath(QStringLiteral("queue"));
    w.monitor.startPublishing(o, true);
    w.clock.current = w.clock.current.addSecs(1);
    alarms.acknowledge(QStringLiteral("ph_h"), QStringLiteral("op"));
    QCOMPARE(made.size(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(eventsSeen(plant).size(), made.size(), 30000);
    QCOMPARE(eventsSeen(plant), made);
}

QTEST_MAIN(TestAlarmPublish)
#include "tst_alarmpublish.moc"
