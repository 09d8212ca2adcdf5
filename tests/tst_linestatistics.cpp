// SPDX-License-Identifier: GPL-3.0-or-later
// The line's statistics: every exchange counted by how it ended, the traffic
// kept as it went, the losses of the line and its returns.
#include "core/apptexts.h"
#include "core/utctime.h"
#include "fakeclock.h"
#include "link/readmodule.h"
#include "measure/linestatistics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A fixed moment in UTC, so the expected times do not depend on the machine's clock or time zone.
const QDateTime T0(QDate(2026, 12, 16), QTime(6, 30, 0), Qt::UTC);

struct Rig
{
    // The clock given to stats reads this member at each call, so a test moves time by assigning
    // to it. The lambda holds the rig's address, so a Rig must stay where it was made.
    QDateTime now = T0;
    LineStatistics stats{[this] { return now; }};
    // The module address is taken from the second character of the command, '6' in "$6RD\r", so a
    // command needs at least two characters.
    void exchange(const char *command, const QByteArray &drained, const QString &reply,
                  bool calibration = false)
    {
        // As the read tells it: the address it asked, what it cut out of the reply.
        stats.record({QString::fromLatin1(command), drained, reply, calibration,
                      QLatin1Char(command[1]), ParseReply(reply)});
    }
};

} // namespace

class TestLineStatistics : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void countsPerModule();
    void trafficKeepsTheLastExchanges();
    void outagesAndReconnects();
    void resetKeepsAnOutageStillOpen();
    void publishedStatistics();
    void clockStepsArePublished_data();
    void clockStepsArePublished();
    void escapedBytes_data();
    void escapedBytes();
};

void TestLineStatistics::outcomes_data()
{
    // Both the raw bytes and the reply are needed, since several endings share the reply
    // "TIMEOUT". No bytes at all is NoReply, a frame without its carriage return is Unframed, and
    // bytes after the carriage return are TrailingBytes.
    QTest::addColumn<QByteArray>("drained");
    QTest::addColumn<QString>("reply"); // as the link made it of them
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("ahead"); // bytes before the frame taken

    QTest::newRow("valid") << QByteArray("*+00021.50\r") << "*+00021.50"
                           << int(ExchangeOutcome::Valid) << 0;
    QTest::newRow("nothing") << QByteArray() << "TIMEOUT" << int(ExchangeOutcome::NoReply) << 0;
    QTest::newRow("question") << QByteArray("?6\r") << "?6" << int(ExchangeOutcome::Question) << 0;
    QTest::newRow("short") << QByteArray("*+\r") << "*+" << int(ExchangeOutcome::EmptyField) << 0;
    QTest::newRow("no number") << QByteArray("*+00A7x.1Z\r") << "*+00A7x.1Z"
                               << int(ExchangeOutcome::NoNumber) << 0;
    QTest::newRow("no carriage return")
        << QByteArray("*+00021.5") << "TIMEOUT" << int(ExchangeOutcome::Unframed) << 0;
    QTest::newRow("line feed after the frame")
        << QByteArray("*+00021.50\r\n") << "TIMEOUT" << int(ExchangeOutcome::TrailingBytes) << 0;
    // The three bytes "#x~" stand before the frame. They are counted, but the reply is still
    // valid.
    QTest::newRow("stray bytes ahead")
        << QByteArray("#x~*+00021.50\r") << "*+00021.50" << int(ExchangeOutcome::Valid) << 3;
    // The first frame, "*+02600.00\r", is 11 bytes long, and all of them count as ahead of the
    // last frame, which is the one taken.
    QTest::newRow("a late reply ahead") << QByteArray("*+02600.00\r*+00021.50\r") << "*+00021.50"
                                        << int(ExchangeOutcome::Valid) << 11;
    QTest::newRow("babble") << QByteArray(LineConstants::ReceiveBufferSize, 'x') << "TIMEOUT"
                            << int(ExchangeOutcome::Overflow) << 0;
}

void TestLineStatistics::outcomes()
{
    QFETCH(QByteArray, drained);
    QFETCH(QString, reply);
    QFETCH(int, outcome);
    QFETCH(int, ahead);
    QCOMPARE(int(LineStatistics::classify(drained, reply, ParseReply(reply))), outcome);
    // The babble has no frame from which bytes ahead could be counted, so the 0 in its row is not
    // compared.
    if (outcome != int(ExchangeOutcome::Overflow))
        QCOMPARE(LineStatistics::bytesAhead(drained), ahead);
}

void TestLineStatistics::countsPerModule()
{
    Rig r;
    r.exchange("$6RD\r", "*+02800.00\r", "*+02800.00");
    // The clock moves on before the two failed exchanges, so that lastGood, still T0 below, shows
    // that only a valid reply sets it.
    r.now = T0.addSecs(1);
    r.exchange("$6RD\r", "", "TIMEOUT");
    r.exchange("$6RD\r", "?6\r", "?6");
    r.exchange("$1RD\r", "#x*+00025.00\r", "*+00025.00");
    // Address 1 at the calibration settings is the calibration module.
    r.exchange("$1RD\r", "*+02577.70\r", "*+02577.70", true);

    const ModuleStatistics &ph = r.stats.module(Module::Ph);
    QCOMPARE(ph.valid, 1u);
    QCOMPARE(ph.noReply, 1u);
    QCOMPARE(ph.bad[std::size_t(ExchangeOutcome::Question)], 1u);
    // Silence is counted apart from bad replies: of the two failures only the "?6" is in this
    // total.
    QCOMPARE(ph.badTotal(), 1u);
    QCOMPARE(ph.lastGood, T0);
    const ModuleStatistics &t1 = r.stats.module(Module::Therm1);
    // Two exchanges went to address 1, but the one marked as calibration is counted under its own
    // module, so one is left here.
    QCOMPARE(t1.valid, 1u);
    // The two bytes "#x" ahead of the frame.
    QCOMPARE(t1.lateBytes, 2u);
    QCOMPARE(r.stats.module(Module::Calibration).valid, 1u);
    QCOMPARE(r.stats.module(Module::Flow).valid, 0u);
}

void TestLineStatistics::trafficKeepsTheLastExchanges()
{
    Rig r;
    // Five exchanges more than are kept, each a millisecond after the one before. Numbers 0 to 4
    // must drop out, which leaves number 5 at the front and TrafficKept + 4 at the back.
    for (std::size_t i = 0; i < LineStatistics::TrafficKept + 5; ++i) {
        r.now = T0.addMSecs(qint64(i));
        r.exchange("$5RD\r", "*+00100.00\r", "*+00100.00");
    }
    QCOMPARE(r.stats.traffic().size(), LineStatistics::TrafficKept);
    QCOMPARE(r.stats.traffic().front().at, T0.addMSecs(5));
    QCOMPARE(r.stats.traffic().back().at, T0.addMSecs(LineStatistics::TrafficKept + 4));
    QCOMPARE(r.stats.traffic().back().drained, QByteArray("*+00100.00\r"));
    // The counters are not cut with the traffic: they still include the five exchanges that
    // dropped out.
    QCOMPARE(r.stats.module(Module::Flow).valid, LineStatistics::TrafficKept + 5);
}

void TestLineStatistics::outagesAndReconnects()
{
    Rig r;
    // The first opening follows no loss and must not count as a reconnect, which the 0 below
    // confirms.
    r.stats.lineStateChanged(LineState::Open);
    r.now = T0.addSecs(10);
    r.stats.lineStateChanged(LineState::Lost);
    // Closing and trying again while it is away are the same outage.
    r.stats.lineStateChanged(LineState::Closed);
    r.stats.lineStateChanged(LineState::Lost);
    QCOMPARE(r.stats.outages().size(), 1);
    // A reconnect is counted when the line returns, not when it is lost.
    QCOMPARE(r.stats.reconnects(), 0);
    r.now = T0.addSecs(25);
    r.stats.lineStateChanged(LineState::Open);
    QCOMPARE(r.stats.reconnects(), 1);
    // The outage runs from the first loss, at 10 seconds, and the second Lost does not restart it;
    // it ends with the opening at 25 seconds.
    QCOMPARE(r.stats.outages().first().lost, T0.addSecs(10));
    QCOMPARE(r.stats.outages().first().back, T0.addSecs(25));
    // A switch to the calibration speed is no outage.
    r.stats.lineStateChanged(LineState::SwitchingSpeed);
    r.stats.lineStateChanged(LineState::Open);
    QCOMPARE(r.stats.outages().size(), 1);
}

void TestLineStatistics::resetKeepsAnOutageStillOpen()
{
    Rig r;
    r.exchange("$5RD\r", "*+00100.00\r", "*+00100.00");
    // One outage is finished and a second left open before the reset, so the test can tell which
    // of the two survives.
    r.stats.lineStateChanged(LineState::Lost);
    r.stats.lineStateChanged(LineState::Open);
    r.now = T0.addSecs(5);
    r.stats.lineStateChanged(LineState::Lost);
    r.now = T0.addSecs(6);
    r.stats.reset();
    QCOMPARE(r.stats.since(), T0.addSecs(6));
    QCOMPARE(r.stats.module(Module::Flow).valid, 0u);
    QVERIFY(r.stats.traffic().empty());
    // The finished outage is gone and the open one stays, while the reconnect from before the
    // reset is forgotten.
    QCOMPARE(r.stats.outages().size(), 1);
    QCOMPARE(r.stats.reconnects(), 0);
    r.stats.lineStateChanged(LineState::Open);
    // The return after the reset closes the outage that was kept, so it counts as the first
    // reconnect of the new period.
    QCOMPARE(r.stats.reconnects(), 1);
}

void TestLineStatistics::publishedStatistics()
{
    Rig r;
    r.exchange("$6RD\r", "*+02800.00\r", "*+02800.00");
    r.exchange("$6RD\r", "", "TIMEOUT");
    r.stats.lineStateChanged(LineState::Lost);
    // The line's state is handed to json() by the caller. The text is parsed again, so the test
    // depends on keys and values and not on their layout.
    const QJsonObject o = QJsonDocument::fromJson(r.stats.json(LineState::Lost)).object();
    QCOMPARE(o.value(QStringLiteral("state")).toString(), QStringLiteral("lost"));
    const QJsonObject ph =
        o.value(QStringLiteral("modules")).toObject().value(QStringLiteral("ph")).toObject();
    QCOMPARE(ph.value(QStringLiteral("valid")).toInt(), 1);
    QCOMPARE(ph.value(QStringLiteral("no_reply")).toInt(), 1);
}

void TestLineStatistics::clockStepsArePublished_data()
{
    QTest::addColumn<qint64>("passMs"); // time that passes between two exchanges
    QTest::addColumn<qint64>("stepMs"); // and the wall clock set by this much
    QTest::addColumn<int>("toldS");     // the step told; 0: none

    QTest::newRow("set back an hour") << qint64(1000) << qint64(-3'600'000) << -3600;
    QTest::newRow("a day forward") << qint64(1000) << qint64(86'400'000) << 86400;
    // The wall clock still ends up 20 seconds further on, 30 passed less 10 set back. Comparing
    // two stamps alone would show no step back; the time that really passed has to be known.
    QTest::newRow("back ten seconds") << qint64(30'000) << qint64(-10'000) << -10;
    // A step of two seconds is too small to be told, while the ten seconds of the row above are
    // told.
    QTest::newRow("a time server's nudge") << qint64(1000) << qint64(2'000) << 0;
    // A long pause in which the wall clock keeps pace is no step, however far apart the two stamps
    // are.
    QTest::newRow("an hour passing") << qint64(3'600'000) << qint64(0) << 0;
}

void TestLineStatistics::clockStepsArePublished()
{
    QFETCH(qint64, passMs);
    QFETCH(qint64, stepMs);
    QFETCH(int, toldS);
    FakeClock clock;
    clock.current = T0;
    LineStatistics stats(clock);
    const auto exchange = [&stats] {
        stats.record({QStringLiteral("$6RD\r"), "*+02800.00\r", QStringLiteral("*+02800.00"), false,
                      QLatin1Char('6'), ParseReply(QStringLiteral("*+02800.00"))});
    };
    exchange();
    // First the time passes, then the wall clock alone is set. The moment after both is what the
    // following exchanges must be stamped with.
    clock.current = clock.current.addMSecs(passMs);
    clock.stepWall(std::chrono::milliseconds(stepMs));
    const QDateTime stepped = clock.current;
    exchange();
    // The step shows at the second exchange. The third comes with no further step and must not
    // tell it again, so one entry is expected.
    exchange();
    // The stamps stay the wall clock's, backwards or not.
    QCOMPARE(stats.traffic().back().at, stepped);
    QCOMPARE(stats.module(Module::Ph).lastGood, stepped);
    const QJsonObject o = QJsonDocument::fromJson(stats.json(LineState::Open)).object();
    // The key is there even when no step was seen, with an empty array.
    QVERIFY(o.contains(QStringLiteral("clock_steps")));
    const QJsonArray steps = o.value(QStringLiteral("clock_steps")).toArray();
    if (toldS == 0) {
        QVERIFY2(steps.isEmpty(), QJsonDocument(steps).toJson().constData());
        return;
    }
    QCOMPARE(steps.size(), 1);
    const QJsonObject step = steps.first().toObject();
    QCOMPARE(step.value(QStringLiteral("step_s")).toInteger(), toldS);
    QCOMPARE(step.value(QStringLiteral("seen")).toString(), utcText(stepped, UtcForm::Seconds));
    // A reset starts the statistics afresh, the steps with them.
    stats.reset();
    QVERIFY(stats.clockSteps().isEmpty());
}

void TestLineStatistics::escapedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a frame") << QByteArray("*+00021.50\r") << "*+00021.50\\r";
    // A backslash in the data is doubled, so that it cannot be confused with one that starts an
    // escape.
    QTest::newRow("line feed and backslash") << QByteArray("a\n\\") << "a\\n\\\\";
    // Bytes with no short escape are shown as \x and two lower-case hex digits.
    QTest::newRow("control and high bytes") << QByteArray("\x01\xff", 2) << "\\x01\\xff";
}

void TestLineStatistics::escapedBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(LineStatistics::escaped(bytes), shown);
}

QTEST_GUILESS_MAIN(TestLineStatistics)
#include "tst_linestatistics.moc"
