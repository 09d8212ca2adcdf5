// SPDX-License-Identifier: GPL-3.0-or-later
// What the fleet reads from a station's topics: every payload checked
// whole before any of it is taken, so a damaged one leaves the station as
// it was; and the command the fleet sends, as the stations read it.
#include "fleet/fleetcommand.h"
#include "fleet/fleetpayloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// A station as its retained topics and one cycle leave it.
StationSnapshot heardStation()
{
    // Starts from a default snapshot and applies payloads to it, so every field the tests compare
    // was set by the code under test and not by hand.
    StationSnapshot s;
    s.station = QStringLiteral("t1");
    QString why;
    const std::pair<const char *, QByteArray> messages[] = {
        {"status", "online"},
        {"mode", "attended"},
        {"line", R"({"state":"open","since":"2027-01-03T10:00:00Z","reconnects":0})"},
        {"alarms",
         R"([{"tag":"ph_hh","state":"active unacknowledged","since":"2027-01-03T10:00:00.000Z","priority":"high","value":9.1,"limit":9}])"},
        {"calibration", R"({"date":"2027-01-01T08:00:00.000Z","due":"2027-01-08T08:00:00.000Z"})"},
        {"state", R"({"time":"2027-01-03T10:00:01.000Z","ph":7.01,"temperature_ph":21.5})"},
    };
    // Applied in the order of the table, through the same apply() that the tests call. A refusal
    // here aborts the run with qFatal: this helper returns a value, so QVERIFY, which leaves a
    // function with a bare return, cannot be used in it.
    for (const auto &[level, payload] : messages) {
        if (!FleetPayloads::apply(s, QString::fromLatin1(level), payload, &why))
            qFatal("a good %s payload refused: %s", level, qPrintable(why));
    }
    // What setting the station up has counted is cleared, so a test sees just what its own payload
    // adds: after one more state payload the tests expect one message, one new point and one bit.
    // The damaged counter is not cleared, so damage during set-up would show in the tests' counts.
    s.heardMask = 0;
    s.messages = 0;
    s.newPoints.clear();
    return s;
}
} // namespace

// The tests share no fields: each one that needs a station builds its own from heardStation(), so
// they can run alone or in any order. A slot whose name ends in _data fills the table for the slot
// of the same name without it, which then runs once for each row.
class TestFleetPayloads : public QObject
{
    Q_OBJECT

private slots:
    void goodPayloadsAreTaken();
    void damagedPayloadChangesNothing_data();
    void damagedPayloadChangesNothing();
    void topicsNameTheirStation_data();
    void topicsNameTheirStation();
    void commandBodyHasWhatTheActionTakes_data();
    void commandBodyHasWhatTheActionTakes();
    void resultIsReadOnlyWhenItIsOne_data();
    void resultIsReadOnlyWhenItIsOne();
};

// Follows one station through several payloads, each applied on top of what the last one left, so
// the order of the blocks matters.
void TestFleetPayloads::goodPayloadsAreTaken()
{
    StationSnapshot s = heardStation();
    QCOMPARE(s.presence, StationSnapshot::Presence::Online);
    QCOMPARE(s.mode, QStringLiteral("attended"));
    QCOMPARE(s.lineState, QStringLiteral("open"));
    // The single alarm is both active and unacknowledged, so it is counted once by each of the two
    // functions.
    QCOMPARE(s.unacknowledged(QStringLiteral("high")), 1);
    QCOMPARE(s.inAlarm(QStringLiteral("high")), 1);
    // The payload's time has milliseconds; Qt::ISODate prints none, hence 08:00:00Z for
    // 08:00:00.000Z.
    QCOMPARE(s.calibrationDue->toString(Qt::ISODate), QStringLiteral("2027-01-08T08:00:00Z"));
    QCOMPARE(s.readings[0].value, std::optional<double>(7.01));
    // A cycle without a quantity leaves its last reading, not heard again.
    QString why;
    QVERIFY(FleetPayloads::apply(s, QStringLiteral("state"),
                                 R"({"time":"2027-01-03T10:00:02.000Z","therm1":20.5})", &why));
    QCOMPARE(s.readings[0].value, std::optional<double>(7.01));
    // One bit for each quantity, at the position of its enum value. The mask was zero before this
    // cycle, so exact equality also proves that pH was not marked as heard, although its reading
    // is still 7.01.
    QCOMPARE(s.heardMask, 1u << static_cast<int>(Quantity::Therm1));
    QCOMPARE(s.newPoints.size(), 1);
    // The point stores what this cycle carried, not the reading kept from before: readings[0]
    // holds 7.01 while the point has no pH, so an old value is not recorded again under a new
    // time.
    QVERIFY(!s.newPoints[0].ph);
    QCOMPARE(s.messages, 1);
    // The will.
    QVERIFY(FleetPayloads::apply(s, QStringLiteral("status"), "offline", &why));
    QCOMPARE(s.presence, StationSnapshot::Presence::Offline);
    // An emptied set: no alarm is left.
    QVERIFY(FleetPayloads::apply(s, QStringLiteral("alarms"), "[]", &why));
    QCOMPARE(s.unacknowledged(), 0);
    // Covers the payloads applied here and those of heardStation() as well, since the counter was
    // not reset after set-up.
    QCOMPARE(s.damaged, 0);
}

void TestFleetPayloads::damagedPayloadChangesNothing_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("state not JSON") << "state" << QByteArray("{\"time\":");
    QTest::newRow("state an array") << "state" << QByteArray("[1]");
    QTest::newRow("state without time") << "state" << QByteArray(R"({"ph":7})");
    // The ph in this row is good and comes before the bad therm1. Were values stored as they are
    // read, pH would move from 7.01 to 8 before the text "20" was refused; the test expects 7.01
    // to stay.
    QTest::newRow("state a reading as text")
        << "state" << QByteArray(R"({"time":"2027-01-03T10:00:05.000Z","ph":8,"therm1":"20"})");
    QTest::newRow("alarms an object") << "alarms" << QByteArray(R"({"tag":"x"})");
    QTest::newRow("alarm without state")
        << "alarms" << QByteArray(R"([{"tag":"ph_h","priority":"low"}])");
    QTest::newRow("status neither") << "status" << QByteArray("maybe");
    QTest::newRow("status empty") << "status" << QByteArray();
    QTest::newRow("mode neither") << "mode" << QByteArray("asleep");
    QTest::newRow("line without state") << "line" << QByteArray(R"({"reconnects":3})");
    QTest::newRow("calibration without due") << "calibration" << QByteArray(R"({"date":"x"})");
    // The length is given because the third byte is zero: without it QByteArray would measure the
    // text up to there and keep two bytes of the four.
    QTest::newRow("binary") << "line" << QByteArray("\xff\xfe\x00\x01", 4);
}

// Compares the station field by field with a copy taken before the damaged payload. A field added
// to the snapshot needs its own line here to be covered.
void TestFleetPayloads::damagedPayloadChangesNothing()
{
    QFETCH(QString, level);
    QFETCH(QByteArray, payload);
    const StationSnapshot before = heardStation();
    StationSnapshot s = before;
    QString why;
    QVERIFY(!FleetPayloads::apply(s, level, payload, &why));
    QVERIFY(!why.isEmpty());
    // The damage itself is the one thing recorded: the count goes from 0 to 1, and the text begins
    // with the level, as in "alarms:".
    QCOMPARE(s.damaged, 1);
    QVERIFY2(s.lastDamage.startsWith(level + u':'), qPrintable(s.lastDamage));
    QCOMPARE(s.presence, before.presence);
    QCOMPARE(s.mode, before.mode);
    QCOMPARE(s.lineState, before.lineState);
    QCOMPARE(s.lineJson, before.lineJson);
    QCOMPARE(s.alarms.size(), before.alarms.size());
    QCOMPARE(s.calibrationDue, before.calibrationDue);
    // Goes over all the quantities, not just pH, so a reading that was empty before must still be
    // empty.
    for (std::size_t i = 0; i < QuantityCount; ++i)
        QCOMPARE(s.readings[i].value, before.readings[i].value);
    QCOMPARE(s.heardMask, 0u);
    QVERIFY(s.newPoints.isEmpty());
}

void TestFleetPayloads::topicsNameTheirStation_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("station");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("level");
    QTest::newRow("state") << "qev/tank 7/state" << true << "tank 7"
                           << "state";
    // The level is all that follows the station's name, slashes included, so "command/result"
    // comes back whole and is not cut to "command".
    QTest::newRow("result") << "qev/t1/command/result" << true << "t1"
                            << "command/result";
    QTest::newRow("no level") << "qev/t1" << false << QString() << QString();
    QTest::newRow("empty station") << "qev//state" << false << QString() << QString();
    QTest::newRow("another tree") << "homeassistant/status" << false << QString() << QString();
}

void TestFleetPayloads::topicsNameTheirStation()
{
    QFETCH(QString, topic);
    QString name;
    QString level;
    QTEST(FleetPayloads::splitTopic(topic, &name, &level), "station");
    // The two outputs are compared just for the rows where the split succeeds; after a refusal
    // nothing is expected of them. The rows are picked by tag, so a new row for a good topic must
    // be added to this condition or its name and level go unchecked.
    if (QTest::currentDataTag() == QByteArrayLiteral("state") ||
        QTest::currentDataTag() == QByteArrayLiteral("result")) {
        QTEST(name, "name");
        QTEST(level, "level");
    }
}

void TestFleetPayloads::commandBodyHasWhatTheActionTakes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("keys");
    const QStringList common{"action", "host", "login", "request_id", "sent"};
    QTest::newRow("acknowledge") << "acknowledge" << (common + QStringList{"tag"});
    QTest::newRow("acknowledge all") << "acknowledge_all" << common;
    QTest::newRow("shelve") << "shelve" << (common + QStringList{"minutes", "note", "tag"});
}

void TestFleetPayloads::commandBodyHasWhatTheActionTakes()
{
    QFETCH(QString, action);
    QFETCH(QStringList, keys);
    // A tag and 45 minutes are given whatever the action, so it is json() that has to leave out
    // what an action does not take: acknowledge_all is made with "ph_hh" and 45, yet its body must
    // have the five common keys and nothing more.
    FleetCommand c = FleetCommand::make(QStringLiteral("t1"), action, QStringLiteral("ph_hh"));
    c.minutes = 45;
    c.note = action == QLatin1String("shelve") ? QStringLiteral("probe swap") : QString();
    QCOMPARE(c.topic(QStringLiteral("supervisor")),
             QStringLiteral("qev/t1/command/from/supervisor"));
    const QJsonObject body = QJsonDocument::fromJson(c.json()).object();
    QStringList got = body.keys();
    // Both lists are sorted, so the comparison is of which keys are there, not of their order.
    got.sort();
    keys.sort();
    QCOMPARE(got, keys);
    QCOMPARE(body.value(u"action").toString(), action);
    if (action == QLatin1String("shelve"))
        QCOMPARE(body.value(u"minutes").toInt(), 45);
    // Two commands are never taken for one replayed.
    QVERIFY(FleetCommand::make(QStringLiteral("t1"), action, {}).requestId != c.requestId);
}

void TestFleetPayloads::resultIsReadOnlyWhenItIsOne_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << QByteArray(R"({"request_id":"a","result":"accepted","reason":""})")
                              << true << true;
    // A refusal is still a readable result: parse() gives a value, with accepted false. That
    // differs from the rows below, where it gives no value at all.
    QTest::newRow("refused") << QByteArray(
                                    R"({"request_id":"a","result":"refused","reason":"too old"})")
                             << true << false;
    QTest::newRow("no id") << QByteArray(R"({"result":"accepted"})") << false << false;
    QTest::newRow("another word") << QByteArray(R"({"request_id":"a","result":"maybe"})") << false
                                  << false;
    QTest::newRow("not JSON") << QByteArray("accepted") << false << false;
}

void TestFleetPayloads::resultIsReadOnlyWhenItIsOne()
{
    QFETCH(QByteArray, payload);
    const auto r = FleetCommandResult::parse(QStringLiteral("t1"), payload);
    QTEST(r.has_value(), "read");
    // Without a result there is nothing to compare, so the accepted column has no effect in rows
    // whose read column is false.
    if (r)
        QTEST(r->accepted, "accepted");
}

QTEST_MAIN(TestFleetPayloads)
#include "tst_fleetpayloads.moc"
