// SPDX-License-Identifier: GPL-3.0-or-later
// What goes to the broker and under which names (the options that turn it on
// are in tst_publishoptions).
#include "publish/publishoptions.h"
#include "publish/topics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <clocale>
#include <cmath>
#include <limits>

class TestPublishFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void topicsAndUnits_data();
    void topicsAndUnits();
    void payloadNumbers_data();
    void payloadNumbers();
    void stateHoldsTheCycle();
    void stateOmitsAbsentAndNonFinite();
    void discoveryConfigs();
    void stationNames_data();
    void stationNames();
};

void TestPublishFormat::initTestCase()
{
    // A decimal comma everywhere it could leak in.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPublishFormat::topicsAndUnits_data()
{
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("unit");
    QTest::newRow("ph") << Quantity::Ph << "qev/tank4/ph"
                        << "";
    QTest::newRow("ph_mv") << Quantity::PhMillivolts << "qev/tank4/ph_mv"
                           << "mV";
    QTest::newRow("temperature_ph") << Quantity::PhTemp << "qev/tank4/temperature_ph"
                                    << "\u00b0C";
    QTest::newRow("therm1") << Quantity::Therm1 << "qev/tank4/therm1"
                            << "\u00b0C";
    QTest::newRow("therm2") << Quantity::Therm2 << "qev/tank4/therm2"
                            << "\u00b0C";
    QTest::newRow("therm3") << Quantity::Therm3 << "qev/tank4/therm3"
                            << "\u00b0C";
    QTest::newRow("flow_hz") << Quantity::FlowHz << "qev/tank4/flow_hz"
                             << "Hz";
    QTest::newRow("flow_lpm") << Quantity::FlowLpm << "qev/tank4/flow_lpm"
                              << "L/min";
    QTest::newRow("total_l") << Quantity::TotalLiters << "qev/tank4/total_l"
                             << "L";
}

void TestPublishFormat::topicsAndUnits()
{
    QFETCH(Quantity, quantity);
    QFETCH(QString, topic);
    QFETCH(QString, unit);
    QCOMPARE(Topics::quantityTopic(QStringLiteral("tank4"), quantity), topic);
    QCOMPARE(Topics::quantityUnit(quantity), unit);
}

void TestPublishFormat::payloadNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text"); // empty: not published
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("pH") << 7.0123 << QByteArray("7.0123");
    QTest::newRow("negative") << -12.5 << QByteArray("-12.5");
    QTest::newRow("whole") << 25.0 << QByteArray("25");
    QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
    QTest::newRow("tiny: no exponent") << 0.00001 << QByteArray("0.00001");
    QTest::newRow("huge: no exponent") << 1e21 << QByteArray("1000000000000000000000");
    QTest::newRow("total") << 123456789.25 << QByteArray("123456789.25");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("nan") << std::nan("") << QByteArray();
    QTest::newRow("inf") << inf << QByteArray();
    QTest::newRow("-inf") << -inf << QByteArray();
}

void TestPublishFormat::payloadNumbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    const auto payload = Topics::payloadNumber(value);
    QCOMPARE(payload.value_or(QByteArray()), text);
    // Reads back as the same number (QByteArray reads with a period, whatever the locale).
    if (payload)
        QCOMPARE(payload->toDouble(), value);
}

void TestPublishFormat::stateHoldsTheCycle()
{
    CycleReadings c;
    // Two hours east of UTC: the stamp is in UTC all the same.
    c.at = QDateTime(QDate(2026, 12, 16), QTime(8, 30, 5, 42), QTimeZone(7200));
    c[Quantity::Ph] = 7.0123;
    c[Quantity::PhMillivolts] = -12.5;
    c[Quantity::PhTemp] = 21.25;
    c[Quantity::Therm1] = 25;
    c[Quantity::Therm2] = 18.5;
    c[Quantity::Therm3] = 21.25;
    c[Quantity::FlowHz] = 1000;
    c[Quantity::FlowLpm] = 8.33;
    c[Quantity::TotalLiters] = 0.14;
    const QByteArray json = Topics::stateJson(c);
    QCOMPARE(json, QByteArray("{\"time\":\"2026-12-16T06:30:05.042Z\",\"ph\":7.0123,"
                              "\"ph_mv\":-12.5,\"temperature_ph\":21.25,\"therm1\":25,"
                              "\"therm2\":18.5,\"therm3\":21.25,\"flow_hz\":1000,"
                              "\"flow_lpm\":8.33,\"total_l\":0.14}"));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value(QStringLiteral("ph")).toDouble(), 7.0123);
    QCOMPARE(QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs),
             c.at);
}

void TestPublishFormat::stateOmitsAbsentAndNonFinite()
{
    CycleReadings c;
    c.at = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    c[Quantity::FlowHz] = 12.5;
    c[Quantity::Ph] = std::numeric_limits<double>::infinity();
    QCOMPARE(Topics::stateJson(c),
             QByteArray("{\"time\":\"2026-01-02T03:04:05.000Z\",\"flow_hz\":12.5}"));
    CycleReadings none;
    none.at = c.at;
    QCOMPARE(Topics::stateJson(none), QByteArray("{\"time\":\"2026-01-02T03:04:05.000Z\"}"));
}

void TestPublishFormat::discoveryConfigs()
{
    const QList<Topics::Message> configs = Topics::discoveryConfigs(QStringLiteral("Tank 4.b"));
    // A sensor per quantity, then the electrode's projected warning date.
    QCOMPARE(configs.size(), qsizetype(QuantityCount) + 1);
    QCOMPARE(configs.last().topic,
             QStringLiteral("homeassistant/sensor/qev_Tank_4_b_electrode_warning/config"));
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        const auto q = static_cast<Quantity>(i);
        const Topics::Message &m = configs[qsizetype(i)];
        const QString key = Topics::quantityKey(q);
        // Home Assistant takes only letters, digits, '_' and '-' in ids.
        QCOMPARE(m.topic, QStringLiteral("homeassistant/sensor/qev_Tank_4_b_%1/config").arg(key));
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(m.payload, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value(QStringLiteral("state_topic")).toString(),
                 Topics::quantityTopic(QStringLiteral("Tank 4.b"), q));
        QCOMPARE(o.value(QStringLiteral("availability_topic")).toString(),
                 QStringLiteral("qev/Tank 4.b/status"));
        QCOMPARE(o.value(QStringLiteral("unique_id")).toString(),
                 QStringLiteral("qev_Tank_4_b_%1").arg(key));
        QCOMPARE(o.value(QStringLiteral("unit_of_measurement")).toString(),
                 Topics::quantityUnit(q));
        QCOMPARE(
            o.value(QStringLiteral("device")).toObject().value(QStringLiteral("name")).toString(),
            QStringLiteral("QEV Tank 4.b"));
    }
    const QJsonObject therm = QJsonDocument::fromJson(configs[3].payload).object();
    QCOMPARE(therm.value(QStringLiteral("device_class")).toString(), QStringLiteral("temperature"));
    const QJsonObject total = QJsonDocument::fromJson(configs[8].payload).object();
    QCOMPARE(total.value(QStringLiteral("state_class")).toString(),
             QStringLiteral("total_increasing"));
}

void TestPublishFormat::stationNames_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<bool>("usable");
    QTest::newRow("host name") << "tank-4.plant" << true;
    QTest::newRow("spaces and umlauts") << QString::fromUtf8("Becken Süd") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash adds a level") << "a/b" << false;
    QTest::newRow("plus wildcard") << "a+b" << false;
    QTest::newRow("hash wildcard") << "a#" << false;
    QTest::newRow("control") << "a\nb" << false;
    QTest::newRow("too long") << QString(129, u'x') << false;
}

void TestPublishFormat::stationNames()
{
    QFETCH(QString, station);
    QFETCH(bool, usable);
    QCOMPARE(Topics::stationProblem(station).isEmpty(), usable);
}

QTEST_GUILESS_MAIN(TestPublishFormat)
#include "tst_publishformat.moc"
