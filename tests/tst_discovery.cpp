// SPDX-License-Identifier: GPL-3.0-or-later
// Home Assistant's discovery: the configs as Home Assistant reads them, and
// against a real mosquitto what a station leaves on the broker with
// discovery on and then off, and the configs again when Home Assistant
// comes back online.
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/publisher.h"
#include "publish/topics.h"
#include "scripteddialogs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <mosquitto.h>

namespace {
constexpr int Patience = 30000; // ms

const QString StationName = QStringLiteral("tank 4");
// A sensor per quantity and the electrode's projected warning date.
constexpr int Sensors = int(QuantityCount) + 1;

QJsonObject configOf(Quantity q, const QList<Topics::Message> &configs)
{
    return QJsonDocument::fromJson(configs.at(static_cast<qsizetype>(q)).payload).object();
}

// Home Assistant announcing itself: one message, as its own client sends it.
bool announceHomeAssistant(int port)
{
    mosquitto *client = mosquitto_new("ha-test", true, nullptr);
    if (!client)
        return false;
    bool ok = mosquitto_connect(client, "127.0.0.1", port, 10) == MOSQ_ERR_SUCCESS;
    int mid = 0;
    ok = ok && mosquitto_publish(client, &mid, "homeassistant/status", 6, "online", 1, false) ==
                   MOSQ_ERR_SUCCESS;
    // Until the broker acknowledges it (QoS 1) or a few seconds pass.
    for (int i = 0; ok && i < 50 && mosquitto_want_write(client); ++i)
        mosquitto_loop(client, 100, 1);
    for (int i = 0; ok && i < 5; ++i)
        mosquitto_loop(client, 100, 1);
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
    return ok;
}

// A station's publisher, connected.
struct Station
{
    Station(int port, bool discovery, const QString &queue)
    {
        PublishOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = port;
        o.station = StationName;
        o.haDiscovery = discovery;
        o.queueFolder = queue;
        publisher = std::make_unique<Publisher>(o, &dialogs);
        publisher->start();
    }
    bool connected() const { return publisher->status().state == PublishStatus::State::Connected; }
    ScriptedDialogs dialogs;
    std::unique_ptr<Publisher> publisher;
};

int configsIn(const MqttSubscriber &s, bool empty)
{
    int n = 0;
    for (const MqttSubscriber::Message &m : s.messages())
        if (m.topic.startsWith(QStringLiteral("homeassistant/sensor/")) &&
            m.payload.isEmpty() == empty)
            ++n;
    return n;
}
} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void configsAsHomeAssistantReadsThem_data();
    void configsAsHomeAssistantReadsThem();
    void electrodeWarningIsADate();
    void configsGoWhenDiscoveryGoes();
    void configsAgainWhenHomeAssistantComesOnline();

private:
    QTemporaryDir m_dir;
};

void TestDiscovery::configsAsHomeAssistantReadsThem_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("deviceClass");
    QTest::addColumn<QString>("unit");
    QTest::newRow("pH") << int(Quantity::Ph) << "ph" << QString();
    QTest::newRow("flow, L/min") << int(Quantity::FlowLpm) << "volume_flow_rate"
                                 << "L/min";
    QTest::newRow("thermistor") << int(Quantity::Therm1) << "temperature"
                                << QString::fromUtf8("°C");
    QTest::newRow("total") << int(Quantity::TotalLiters) << "water"
                           << "L";
}

void TestDiscovery::configsAsHomeAssistantReadsThem()
{
    QFETCH(int, number);
    const auto quantity = static_cast<Quantity>(number);
    const QList<Topics::Message> configs = Topics::discoveryConfigs(StationName);
    const QJsonObject c = configOf(quantity, configs);
    QTEST(c.value(QStringLiteral("device_class")).toString(), "deviceClass");
    QTEST(c.value(QStringLiteral("unit_of_measurement")).toString(), "unit");
    // The entity id Home Assistant gives on first sight, with its domain; the
    // old key it no longer takes is gone.
    QCOMPARE(c.value(QStringLiteral("default_entity_id")).toString(),
             QStringLiteral("sensor.qev_tank_4_") + Topics::quantityKey(quantity));
    QVERIFY(!c.contains(QStringLiteral("object_id")));
    const QJsonObject device = c.value(QStringLiteral("device")).toObject();
    QCOMPARE(device.value(QStringLiteral("sw_version")).toString(), QStringLiteral(QEV_VERSION));

    const QList<Topics::Message> clears = Topics::discoveryClears(StationName);
    QCOMPARE(clears.size(), configs.size());
    for (qsizetype i = 0; i < clears.size(); ++i) {
        QCOMPARE(clears[i].topic, configs[i].topic);
        QVERIFY(clears[i].payload.isEmpty());
    }
}

void TestDiscovery::electrodeWarningIsADate()
{
    const QList<Topics::Message> configs = Topics::discoveryConfigs(StationName);
    QCOMPARE(configs.size(), Sensors);
    const QJsonObject c = QJsonDocument::fromJson(configs.last().payload).object();
    QCOMPARE(configs.last().topic,
             QStringLiteral("homeassistant/sensor/qev_tank_4_electrode_warning/config"));
    QCOMPARE(c.value(QStringLiteral("device_class")).toString(), QStringLiteral("date"));
    QCOMPARE(c.value(QStringLiteral("state_topic")).toString(),
             Topics::stationTopic(StationName, QStringLiteral("calibration")));
    QVERIFY(c.value(QStringLiteral("value_template")).toString().contains("life.warn_date"));
    QVERIFY(!c.contains(QStringLiteral("unit_of_measurement")));
}

void TestDiscovery::configsGoWhenDiscoveryGoes()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    const QString queue = m_dir.filePath(QStringLiteral("goes"));
    {
        Station on(broker.port(), true, queue);
        QTRY_VERIFY_WITH_TIMEOUT(on.connected(), Patience);
        MqttSubscriber ha;
        QVERIFY(ha.subscribe(broker.port(), {QStringLiteral("homeassistant/sensor/#")}));
        // Retained: a Home Assistant that subscribes later still gets them.
        QTRY_COMPARE_WITH_TIMEOUT(configsIn(ha, false), Sensors, Patience);
        for (const MqttSubscriber::Message &m : ha.messages())
            QVERIFY(m.retained);
    }
    MqttSubscriber watching;
    QVERIFY(watching.subscribe(broker.port(), {QStringLiteral("homeassistant/sensor/#")}));
    QTRY_COMPARE_WITH_TIMEOUT(configsIn(watching, false), Sensors, Patience);
    {
        // The next run without discovery takes them back.
        Station off(broker.port(), false, queue);
        QTRY_COMPARE_WITH_TIMEOUT(configsIn(watching, true), Sensors, Patience);
    }
    // A Home Assistant subscribing now finds none; the station's status,
    // asked for after them, comes last.
    MqttSubscriber later;
    QVERIFY(later.subscribe(broker.port(), {QStringLiteral("homeassistant/sensor/#"),
                                            Topics::statusTopic(StationName)}));
    QTRY_VERIFY_WITH_TIMEOUT(later.count(Topics::statusTopic(StationName)) > 0, Patience);
    QCOMPARE(configsIn(later, false), 0);
}

void TestDiscovery::configsAgainWhenHomeAssistantComesOnline()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    Station on(broker.port(), true, m_dir.filePath(QStringLiteral("online")));
    QTRY_VERIFY_WITH_TIMEOUT(on.connected(), Patience);
    MqttSubscriber ha;
    QVERIFY(ha.subscribe(broker.port(), {QStringLiteral("homeassistant/sensor/#")}));
    QTRY_COMPARE_WITH_TIMEOUT(configsIn(ha, false), Sensors, Patience);
    // Home Assistant restarts and says so: every config comes once more, live.
    QVERIFY(announceHomeAssistant(broker.port()));
    QTRY_COMPARE_WITH_TIMEOUT(configsIn(ha, false), 2 * Sensors, Patience);
    int live = 0;
    for (const MqttSubscriber::Message &m : ha.messages())
        live += m.retained ? 0 : 1;
    QCOMPARE(live, Sensors);
}

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
