// SPDX-License-Identifier: GPL-3.0-or-later
// Alarms answered from a fleet window over a real broker whose ACL is the
// README's: a supervisor's commands are done and journalled in its name, a
// user without the right to write them never reaches the station, and a
// station refuses, with its reason, what it does not take: commands while it
// takes none, replayed or stale ones, damaged ones. It keeps running.
#include "alarms/alarmengine.h"
#include "alarms/alarmjournalreader.h"
#include "app/stationcommands.h"
#include "commandacl.h"
#include "core/utctime.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/publisher.h"
#include "publish/publishoptions.h"
#include "publish/topics.h"
#include "settings/settings.h"
#include "testlocale.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Drives a station and a fleet client through a real MQTT broker and checks what alarm commands do
// to the station. Rig starts the broker, then the station as a publisher, then the fleet's
// subscription; waitConnected() must succeed before a command is sent. A test raises alarms by
// feeding readings, sends a JSON body on a topic ending in the sender's broker user, and compares
// the answer, the alarm states and in places the journal. The station's clock stands still unless
// a test moves it, and commands take their sent time from it. The replay test and the refused rows
// share one Rig, so clock and alarms carry over between them.
const QString Station = QStringLiteral("tank5");
using CommandAcl::Dashboard;
using CommandAcl::phHighTherm2Low;
using CommandAcl::Supervisor;
using CommandAcl::Tank5;
using CommandAcl::Tank6;
// The tags of the two alarms that phHighTherm2Low() defines; commands, answers and the journal
// name the alarms by them.
const QString Ph = QStringLiteral("ph_h");
const QString Therm2 = QStringLiteral("therm2_l");

// The last level is the sender's broker user. The broker's ACL decides who may write there, which
// is why the station can take the name from the topic and need not believe the body.
QString commandTopic(const QString &user)
{
    return QStringLiteral("qev/%1/command/from/%2").arg(Station, user);
}

// A broker with the README's ACL and its users, and a station publishing
// to it with its own login, its alarms pH H and thermistor 2 L.
struct Rig
{
    // Leaves ready false when the broker does not start, so that waitConnected() fails at once.
    // Users and rights are given to the broker before it starts, and the station gets its clock,
    // alarms and command setting before its monitor does.
    explicit Rig(bool accepting)
    {
        broker.setAccess({Supervisor, Dashboard, Tank5, Tank6},
                         CommandAcl::readmeAcl(QStringLiteral(SOURCE_DIR)));
        if (!broker.start())
            return;
        w.clock.current = QDateTime::currentDateTime();
        w.monitor.setAlarmDefinitionsForRun(phHighTherm2Low());
        // Without this the station still listens and answers, but refuses each command unless the
        // stored setting allows it.
        if (accepting)
            w.monitor.acceptCommandsForRun();
        w.monitor.start();
        PublishOptions o;
        o.host = QStringLiteral("127.0.0.1");
        // The port is copied here and not asked for again, so a restarted broker has to come back
        // on the same one.
        o.port = broker.port();
        o.station = Station;
        o.user = Tank5.user;
        o.password = Tank5.password;
        o.queueFolder = queue.filePath(QStringLiteral("queue"));
        w.monitor.startPublishing(o, true);
        // The fleet logs in as the supervisor, the user whose commands the ACL lets through. It
        // needs only the result topic, as answers to all senders arrive there.
        fleet.setLogin(Supervisor.user, Supervisor.password);
        ready = fleet.subscribe(broker.port(), {Topics::commandResultTopic(Station)});
    }
    // Connected, and the station's subscription in place: a command sent
    // now reaches it. Its own result is the proof.
    bool waitConnected()
    {
        if (!ready)
            return false;
        // qWaitFor keeps the event loop running, without which neither the station nor the client
        // would get on with connecting.
        if (!QTest::qWaitFor(
                [this] {
                    return w.monitor.publisher()->status().state == PublishStatus::State::Connected;
                },
                20000))
            return false;
        // A probe nobody could mistake for a command: its refusal says the
        // station hears the topic.
        return sendAndWait(Supervisor.user, "probe").has_value();
    }
    // Sends from user's client and waits for the one answer it gets.
    std::optional<QJsonObject> sendAndWait(const QString &user, const QByteArray &payload)
    {
        // Drops earlier results. Otherwise the wait below would end at once on the answer to the
        // command before.
        fleet.clear();
        if (fleet.publish(commandTopic(user), payload) < 0)
            return std::nullopt;
        const QString topic = Topics::commandResultTopic(Station);
        if (!QTest::qWaitFor([&] { return fleet.count(topic) > 0; }, 20000))
            return std::nullopt;
        // An answer that is no JSON object becomes an empty object, not nullopt, so the checks on
        // its fields fail and not the one for an answer.
        return QJsonDocument::fromJson(*fleet.last(topic)).object();
    }
    // One reading each is enough: pH 8.7 lies beyond its high limit and 4.0 below the low limit of
    // thermistor 2, so both alarms become active and unacknowledged.
    void raise()
    {
        w.monitor.alarms().readingAccepted(Quantity::Ph, 8.7);
        w.monitor.alarms().readingAccepted(Quantity::Therm2, 4.0);
    }
    AlarmState state(const QString &tag) const
    {
        // A tag the station does not know gives the state of a default AlarmStatus instead of
        // reading an empty optional.
        return w.monitor.alarms().status(tag).value_or(AlarmStatus{}).state;
    }
    // Who did what, as the station's journal keeps it.
    QStringList journalled() const
    {
        const QDir dir(w.settings.dir.filePath(QStringLiteral("alarms")));
        QStringList files;
        for (const QString &name : dir.entryList(QDir::Files))
            files << dir.filePath(name);
        QStringList out;
        // Transitions without a name are left out: they came from the readings, not from a person
        // or a command.
        for (const AlarmTransition &t : readAlarmJournals(files).transitions) {
            if (!t.who.isEmpty())
                out << t.tag + u' ' + AlarmNames::eventName(t.event) + QStringLiteral(" by ") +
                           t.who;
        }
        return out;
    }

    // Declared first, so the broker is destroyed last and outlives the station and the fleet
    // client connected to it.
    MqttBroker broker;
    // Mutable because the const helpers above reach the alarms through it. StartLater leaves the
    // start to the constructor, which first has to set the clock and the alarms.
    mutable WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater};
    QTemporaryDir queue;
    MqttSubscriber fleet{QStringLiteral("fleet")};
    bool ready = false;
};

// A command as the fleet window sends it, sent `age` before the station's clock.
QJsonObject command(const Rig &rig, const QString &action, const QString &tag,
                    std::chrono::seconds age = 0s)
{
    // Each call makes a new request_id, so two commands built here are never taken for a replay of
    // one another. The sent time is counted from the station's clock, not the computer's, and so
    // stays right after a test has moved that clock.
    QJsonObject o{
        {QStringLiteral("action"), action},
        {QStringLiteral("login"), QStringLiteral("anna")},
        {QStringLiteral("host"), QStringLiteral("office-pc")},
        {QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("sent"), utcText(rig.w.clock.current.addSecs(-age.count()))},
    };
    // An empty tag leaves the key out altogether, as acknowledge_all needs: the station refuses
    // that action when a tag comes with it.
    if (!tag.isEmpty())
        o.insert(QStringLiteral("tag"), tag);
    return o;
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Text for failure messages. It takes a missing answer too, because the checks that use it test
// for an answer and its content in one expression.
QString describe(const std::optional<QJsonObject> &result)
{
    return result ? QString::fromUtf8(json(*result)) : QStringLiteral("no answer");
}

} // namespace

// Qt Test runs the slots in the order declared here, so the replay test and then the refused rows
// use the shared Rig one after the other.
class TestStationCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useLocale();
        // A failure here stops the whole run: with an empty ACL the tests about rights would prove
        // nothing.
        QVERIFY(!CommandAcl::readmeAcl(QStringLiteral(SOURCE_DIR)).isEmpty());
    }
    void readmeShowsTheAcl();
    void supervisorAcknowledgesAndShelves();
    void withoutWriteRightsNeverArrives_data();
    void withoutWriteRightsNeverArrives();
    void takenOnlyWhenSetTo_data();
    void takenOnlyWhenSetTo();
    void heardAgainAfterTheBrokerRestarts();
    void replayedCommandRefused();
    void refused_data();
    void refused();
    void cleanupTestCase() { m_shared.reset(); }

private:
    // Built at the first call and then reused, which saves starting a broker and connecting for
    // every refused row. The result of the one connection attempt is remembered, so after a
    // failure each user fails at once with the broker's log instead of waiting again.
    Rig &shared()
    {
        if (!m_shared) {
            m_shared = std::make_unique<Rig>(true);
            m_sharedConnected = m_shared->waitConnected();
        }
        return *m_shared;
    }
    std::unique_ptr<Rig> m_shared;
    bool m_sharedConnected = false;
};

void TestStationCommands::readmeShowsTheAcl()
{
    // The rights these tests hold the station to are the ones a reader copies.
    QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so spacing counts as well. An empty ACL would be found in
    // any text, but initTestCase() has ruled that out.
    QVERIFY(readme.readAll().contains(CommandAcl::readmeAcl(QStringLiteral(SOURCE_DIR))));
}

// Uses a Rig of its own because it compares the station's whole journal for the two alarms, which
// commands of other tests would add to.
void TestStationCommands::supervisorAcknowledgesAndShelves()
{
    Rig rig(true);
    QVERIFY2(rig.waitConnected(), qPrintable(rig.broker.log()));
    rig.raise();
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);
    QCOMPARE(rig.state(Therm2), AlarmState::ActiveUnacknowledged);

    QJsonObject ack = command(rig, QStringLiteral("acknowledge"), Ph);
    // A body's word on who sent it counts for nothing.
    ack.insert(QStringLiteral("user"), QStringLiteral("admin"));
    // These names must not turn up anywhere: the journal lines expected at the end still say
    // supervisor.
    ack.insert(QStringLiteral("broker_user"), QStringLiteral("admin"));
    std::optional<QJsonObject> r = rig.sendAndWait(Supervisor.user, json(ack));
    QVERIFY2(r && r->value(QStringLiteral("result")) == QStringLiteral("accepted"),
             qPrintable(describe(r)));
    // The answer repeats the request_id, by which a sender can match it to its command on a topic
    // shared by all.
    QCOMPARE(r->value(QStringLiteral("request_id")), ack.value(QStringLiteral("request_id")));
    QCOMPARE(r->value(QStringLiteral("action")).toString(), QStringLiteral("acknowledge"));
    QCOMPARE(r->value(QStringLiteral("tag")).toString(), Ph);
    QCOMPARE(r->value(QStringLiteral("reason")).toString(), QString());
    QVERIFY(fromUtcText(r->value(QStringLiteral("at")).toString()).isValid());
    QCOMPARE(rig.state(Ph), AlarmState::ActiveAcknowledged);
    // Acknowledging one tag leaves the other alarm waiting.
    QCOMPARE(rig.state(Therm2), AlarmState::ActiveUnacknowledged);

    QJsonObject shelve = command(rig, QStringLiteral("shelve"), Therm2);
    shelve.insert(QStringLiteral("minutes"), 30);
    shelve.insert(QStringLiteral("note"), QStringLiteral("ice on the probe"));
    r = rig.sendAndWait(Supervisor.user, json(shelve));
    QVERIFY2(r && r->value(QStringLiteral("result")) == QStringLiteral("accepted"),
             qPrintable(describe(r)));
    QCOMPARE(rig.state(Therm2), AlarmState::Shelved);
    const AlarmStatus shelved = *rig.w.monitor.alarms().status(Therm2);
    QCOMPARE(shelved.note, QStringLiteral("ice on the probe"));
    // Thirty minutes are 1800 s from the station's clock. An exact comparison works because that
    // clock stands still, and both sides are turned to UTC so that their time zones do not matter.
    QCOMPARE(shelved.shelvedUntil.toUTC(), rig.w.clock.current.addSecs(30 * 60).toUTC());

    // Raised again and answered all at once.
    rig.w.monitor.alarms().readingAccepted(Quantity::Ph, 8.0);
    // The 8.0 before this ends the pH alarm. Without it, 8.8 would only continue an alarm already
    // acknowledged, and acknowledge_all would have nothing to do.
    rig.w.monitor.alarms().readingAccepted(Quantity::Ph, 8.8);
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);
    r = rig.sendAndWait(Supervisor.user, json(command(rig, QStringLiteral("acknowledge_all"), {})));
    QVERIFY2(r && r->value(QStringLiteral("result")) == QStringLiteral("accepted"),
             qPrintable(describe(r)));
    QCOMPARE(rig.state(Ph), AlarmState::ActiveAcknowledged);

    // Put together from two sources: login and host come from the body, the broker user from the
    // topic.
    const QString who = QStringLiteral("anna@office-pc via broker user supervisor");
    // Oldest first. The second pH line comes from acknowledge_all; thermistor 2 gets no further
    // line from it, being shelved.
    const QStringList expected{Ph + QStringLiteral(" acknowledged by ") + who,
                               Therm2 + QStringLiteral(" shelved by ") + who,
                               Ph + QStringLiteral(" acknowledged by ") + who};
    // The station's own alarms (its silent scripted line) are answered too.
    QTRY_COMPARE_WITH_TIMEOUT(rig.journalled().filter(QRegularExpression(u"^(ph_h|therm2_l) "_s)),
                              expected, 20000);
}

void TestStationCommands::withoutWriteRightsNeverArrives_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("asUser"); // the topic's last level
    QTest::newRow("a dashboard under its own name")
        << Dashboard.user << Dashboard.password << Dashboard.user;
    // Here the login and the name in the topic differ: the broker has to judge by the login, or
    // the command would arrive in the supervisor's name.
    QTest::newRow("a dashboard posing as the supervisor")
        << Dashboard.user << Dashboard.password << Supervisor.user;
    QTest::newRow("another station") << Tank6.user << Tank6.password << Tank6.user;
    // The station's own login may not write commands either, not even on its own command topics.
    QTest::newRow("the station itself") << Tank5.user << Tank5.password << Supervisor.user;
}

void TestStationCommands::withoutWriteRightsNeverArrives()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, asUser);
    Rig rig(true);
    QVERIFY2(rig.waitConnected(), qPrintable(rig.broker.log()));
    rig.raise();
    // Counts the station's answers. Created after waitConnected(), so the answer to the probe is
    // not among them.
    QSignalSpy taken(&rig.w.monitor.commands(), &StationCommands::resultToPublish);

    // The name given here is the client name that the broker's log is searched for below.
    MqttSubscriber intruder(QStringLiteral("intruder"));
    intruder.setLogin(user, password);
    // Has to succeed first: it shows the login itself is accepted, so the denial that follows is
    // about the right to write and not about the password.
    QVERIFY(intruder.subscribe(rig.broker.port(), {QStringLiteral("qev/%1/status").arg(Station)}));
    const QJsonObject forged = command(rig, QStringLiteral("acknowledge"), Ph);
    // A result of zero or more says only that the client sent the message, not that the broker
    // passed it on.
    QVERIFY(intruder.publish(commandTopic(asUser), json(forged)) >= 0);
    // The broker has decided on it (and, being 2.0, dropped the sender);
    // whatever it passed on would reach the station before the
    // supervisor's command that follows.
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.broker.log().contains(QLatin1String("Denied PUBLISH from intruder")), 20000);
    // Names the other alarm than the forged command does, so the two states at the end tell which
    // of the commands took effect.
    const QJsonObject allowed = command(rig, QStringLiteral("acknowledge"), Therm2);
    const std::optional<QJsonObject> r = rig.sendAndWait(Supervisor.user, json(allowed));
    QVERIFY2(r && r->value(QStringLiteral("request_id")) ==
                      allowed.value(QStringLiteral("request_id")),
             qPrintable(describe(r)));

    // One answer for two commands: the forged one did not even bring a refusal, so it never
    // reached the station.
    QCOMPARE(taken.count(), 1);
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);
    QCOMPARE(rig.state(Therm2), AlarmState::ActiveAcknowledged);
}

void TestStationCommands::takenOnlyWhenSetTo_data()
{
    QTest::addColumn<bool>("setting");
    QTest::newRow("neither asked for nor set") << false;
    QTest::newRow("the setting on") << true;
}

// The station is started without taking commands in both rows. In the second the setting is stored
// while it is already running, and the next command has to be accepted without a restart.
void TestStationCommands::takenOnlyWhenSetTo()
{
    QFETCH(bool, setting);
    Rig rig(false);
    QVERIFY2(rig.waitConnected(), qPrintable(rig.broker.log()));
    if (setting) {
        Settings store;
        store.setValue(SettingKeys::AcceptCommands, true);
        // save() returns a reason only on failure, so an empty result is the good case.
        QVERIFY(!store.save());
    }
    rig.raise();
    const QJsonObject ack = command(rig, QStringLiteral("acknowledge"), Ph);
    const std::optional<QJsonObject> r = rig.sendAndWait(Supervisor.user, json(ack));
    // A station that takes no commands still answers, so the sender learns the reason instead of
    // waiting in vain.
    QVERIFY(r);
    QCOMPARE(r->value(QStringLiteral("request_id")), ack.value(QStringLiteral("request_id")));
    if (setting) {
        QVERIFY2(r->value(QStringLiteral("result")) == QStringLiteral("accepted"),
                 qPrintable(describe(r)));
        QCOMPARE(rig.state(Ph), AlarmState::ActiveAcknowledged);
        return;
    }
    QVERIFY2(r->value(QStringLiteral("result")) == QStringLiteral("refused"),
             qPrintable(describe(r)));
    // The reason has to name the switch that would make the station take commands.
    QVERIFY2(
        r->value(QStringLiteral("reason")).toString().contains(QLatin1String("--accept-commands")),
        qPrintable(describe(r)));
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);
    // Neither the refused command nor the probe before it leaves a name in the journal.
    QVERIFY(rig.journalled().isEmpty());
}

void TestStationCommands::heardAgainAfterTheBrokerRestarts()
{
    // Each connection is a clean session: the station asks for its
    // commands again every time.
    Rig rig(true);
    QVERIFY2(rig.waitConnected(), qPrintable(rig.broker.log()));
    rig.raise();
    rig.broker.stop();
    // The loss has to be noticed first. Otherwise the wait for Connected below could end at once
    // on the state from before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.w.monitor.publisher()->status().state != PublishStatus::State::Connected, 20000);
    QVERIFY(rig.broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(rig.w.monitor.publisher()->status().state,
                              PublishStatus::State::Connected, 60000);
    // Both have subscribed again (the broker's log goes on across its
    // restart): the fleet's client on its own, the station as it must.
    const auto subscribedTwice = [&rig](const char *client) {
        // The line break after the name keeps a longer client name from matching. Two matches mean
        // one subscription before the restart and one after it.
        return rig.broker.log().count(
                   QStringLiteral("Received SUBSCRIBE from %1\n").arg(QLatin1String(client))) >= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(subscribedTwice("fleet"), 30000);
    // Connected is not enough: with a clean session the broker keeps nothing for the station, so a
    // command sent before this subscription would be lost.
    QTRY_VERIFY_WITH_TIMEOUT(subscribedTwice("qev-tank5"), 30000);
    const QJsonObject ack = command(rig, QStringLiteral("acknowledge"), Ph);
    const std::optional<QJsonObject> r = rig.sendAndWait(Supervisor.user, json(ack));
    QVERIFY2(r, qPrintable(rig.broker.log()));
    QVERIFY2(r->value(QStringLiteral("result")) == QStringLiteral("accepted"),
             qPrintable(describe(r)));
    // The alarm raised before the restart was still waiting, so losing the broker did not change
    // the alarm itself.
    QCOMPARE(rig.state(Ph), AlarmState::ActiveAcknowledged);
}

void TestStationCommands::replayedCommandRefused()
{
    Rig &rig = shared();
    QVERIFY2(m_sharedConnected, qPrintable(rig.broker.log()));
    rig.raise();
    // Kept as bytes so that the second sending is an exact copy, with the same request_id and sent
    // time.
    const QByteArray ack = json(command(rig, QStringLiteral("acknowledge"), Ph));
    std::optional<QJsonObject> r = rig.sendAndWait(Supervisor.user, ack);
    QVERIFY2(r && r->value(QStringLiteral("result")) == QStringLiteral("accepted"),
             qPrintable(describe(r)));
    // Raised again, 55 s on, the copy still fresh: it would acknowledge
    // the alarm, were it taken.
    rig.w.clock.current = rig.w.clock.current.addSecs(55);
    // The reading of 8.0 ends the acknowledged alarm and the next one raises it anew, so there is
    // something the copy could wrongly acknowledge.
    rig.w.monitor.alarms().readingAccepted(Quantity::Ph, 8.0);
    rig.w.monitor.alarms().readingAccepted(Quantity::Ph, 8.8);
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);
    r = rig.sendAndWait(Supervisor.user, ack);
    QVERIFY2(r && r->value(QStringLiteral("result")) == QStringLiteral("refused"),
             qPrintable(describe(r)));
    // The reason matters as much as the refusal: at 55 s the copy is within the 60 s allowed, so
    // its age cannot be what stopped it.
    QVERIFY2(r->value(QStringLiteral("reason")).toString().contains(QLatin1String("came before")),
             qPrintable(describe(r)));
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);
}

void TestStationCommands::refused_data()
{
    // What the fleet would send, changed by the row; empty: the body as it is.
    using Change = std::function<QByteArray(QJsonObject)>;
    // A row holds a function and not a finished body because all rows are set up before the first
    // one runs. The station's clock moves on by ten minutes per row, so a body made here would be
    // refused as too old by the time it was sent.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("reason"); // a part of it; empty: accepted

    // Replaces the value when the key is there and adds it when it is not, as with the note.
    const auto set = [](const QString &key, const QJsonValue &value) {
        return Change([key, value](QJsonObject o) {
            o.insert(key, value);
            return json(o);
        });
    };
    const auto without = [](const QString &key) {
        return Change([key](QJsonObject o) {
            o.remove(key);
            return json(o);
        });
    };
    // Ignores the command it is given: the bytes go out just as the row has them.
    const auto raw = [](const QByteArray &bytes) {
        return Change([bytes](QJsonObject) { return bytes; });
    };
    // The command's sent time equals the station's clock, so it is shifted from there: 70s puts it
    // 70 s in the past, and a negative value such as -30s puts it 30 s ahead.
    const auto sentAt = [](std::chrono::seconds beforeNow) {
        return Change([beforeNow](QJsonObject o) {
            const QDateTime sent = fromUtcText(o.value(QStringLiteral("sent")).toString());
            o.insert(QStringLiteral("sent"), utcText(sent.addSecs(-beforeNow.count())));
            return json(o);
        });
    };

    // The control row: a command with a harmless addition is accepted, so the refusals below are
    // due to what each row changes.
    QTest::newRow("as sent") << set(QStringLiteral("note"), QStringLiteral("ok")) << QString();
    QTest::newRow("not JSON") << raw("acknowledge ph_h") << QStringLiteral("not JSON");
    QTest::newRow("empty") << raw("") << QStringLiteral("not JSON");
    QTest::newRow("not UTF-8") << raw("\xff\xfe{\"action\":1}") << QStringLiteral("not JSON");
    QTest::newRow("an array") << raw("[1,2]") << QStringLiteral("not a JSON object");
    // 5002 bytes. Blanks before an object are valid JSON, so the size has to be the ground for
    // refusal and not the syntax.
    QTest::newRow("too large") << raw(QByteArray(5000, ' ') + "{}") << QStringLiteral("larger");
    QTest::newRow("unknown action")
        << set(QStringLiteral("action"), QStringLiteral("return_to_service"))
        << QStringLiteral("unknown action");
    QTest::newRow("action not a text")
        << set(QStringLiteral("action"), 3) << QStringLiteral("\"action\" is not a text");
    QTest::newRow("unknown tag") << set(QStringLiteral("tag"), QStringLiteral("ph_hhh"))
                                 << QStringLiteral("no alarm \"ph_hhh\"");
    QTest::newRow("tag not a text")
        << set(QStringLiteral("tag"), QJsonValue(true)) << QStringLiteral("\"tag\" is not a text");
    QTest::newRow("no tag") << without(QStringLiteral("tag"))
                            << QStringLiteral("\"tag\" is missing");
    QTest::newRow("no request id")
        << without(QStringLiteral("request_id")) << QStringLiteral("\"request_id\" is missing");
    QTest::newRow("request id no UUID")
        << set(QStringLiteral("request_id"), QStringLiteral("42")) << QStringLiteral("no UUID");
    // toString() without an argument puts the UUID in braces. The station takes only the plain
    // form, though QUuid itself reads both.
    QTest::newRow("request id in braces")
        << set(QStringLiteral("request_id"), QUuid::createUuid().toString())
        << QStringLiteral("no UUID");
    QTest::newRow("sent unreadable") << set(QStringLiteral("sent"), QStringLiteral("yesterday"))
                                     << QStringLiteral("\"sent\" is no UTC time");
    QTest::newRow("sent a number")
        << set(QStringLiteral("sent"), 1767456000) << QStringLiteral("\"sent\" is not a text");
    // The rows at 50 s and 70 s lie on either side of the 60 s limit, with room for neither to be
    // decided by chance.
    QTest::newRow("sent 50 s ago") << sentAt(50s) << QString();
    QTest::newRow("sent 70 s ago") << sentAt(70s) << QStringLiteral("more than 60 s ago");
    QTest::newRow("sent an hour ago") << sentAt(3600s) << QStringLiteral("more than 60 s ago");
    // A clock slightly ahead of the station's is tolerated: 5 s passes, 30 s does not.
    QTest::newRow("sent 5 s ahead") << sentAt(-5s) << QString();
    QTest::newRow("sent 30 s ahead") << sentAt(-30s) << QStringLiteral("ahead");
    // The login becomes part of the name in the journal, where a line break could make one entry
    // look like two.
    QTest::newRow("login with a line break")
        << set(QStringLiteral("login"), QStringLiteral("anna\nph_h acknowledged by boss"))
        << QStringLiteral("\"login\" holds");
    // Were this taken, the journal would name boss@hq via broker user admin@office-pc via broker
    // user supervisor, and a reader could take the first broker user for the real one.
    QTest::newRow("login posing as a broker user")
        << set(QStringLiteral("login"), QStringLiteral("boss@hq via broker user admin"))
        << QStringLiteral("\"login\" holds");
    // U+202E makes the text after it display from right to left, so the name shown would not be
    // the name stored.
    QTest::newRow("login with a direction override")
        << set(QStringLiteral("login"), QStringLiteral("anna\u202E"))
        << QStringLiteral("\"login\" holds");
    // One character over the limit; the rows for the host, 254 against 253, and the note, 201
    // against 200, are built the same way.
    QTest::newRow("login too long")
        << set(QStringLiteral("login"), QString(65, u'a')) << QStringLiteral("longer than 64");
    QTest::newRow("no login") << without(QStringLiteral("login"))
                              << QStringLiteral("\"login\" is missing");
    QTest::newRow("host with a space") << set(QStringLiteral("host"), QStringLiteral("office pc"))
                                       << QStringLiteral("no host name");
    QTest::newRow("host too long")
        << set(QStringLiteral("host"), QString(254, u'h')) << QStringLiteral("longer than 253");
    QTest::newRow("note too long") << set(QStringLiteral("note"), QString(201, u'n'))
                                   << QStringLiteral("\"note\" is longer than 200");
    QTest::newRow("note with a control character")
        << set(QStringLiteral("note"), QStringLiteral("a\u0007b")) << QStringLiteral("\"note\"");
    // Only the action is changed, so the command still carries the pH tag, and that is what gets
    // it refused.
    QTest::newRow("acknowledge_all with a tag")
        << set(QStringLiteral("action"), QStringLiteral("acknowledge_all"))
        << QStringLiteral("takes no tag");

    // Turns the acknowledge command into a shelve command for the same tag, with the given value
    // as its minutes.
    const auto shelf = [](const QJsonValue &minutes) {
        return Change([minutes](QJsonObject o) {
            o.insert(QStringLiteral("action"), QStringLiteral("shelve"));
            // An undefined value leaves the key out, which gives the row without minutes. The
            // station answers that with the same reason as a value of the wrong type.
            if (!minutes.isUndefined())
                o.insert(QStringLiteral("minutes"), minutes);
            return json(o);
        });
    };
    QTest::newRow("shelve without minutes")
        << shelf(QJsonValue::Undefined) << QStringLiteral("\"minutes\" is not a whole number");
    QTest::newRow("shelve for a text")
        << shelf(QStringLiteral("30")) << QStringLiteral("\"minutes\" is not a whole number");
    QTest::newRow("shelve for 12.5 minutes") << shelf(12.5) << QStringLiteral("whole number");
    // 9 and 1441 are the whole numbers just outside the permitted range of 10 to 1440 minutes,
    // which ends at one day.
    QTest::newRow("shelve for 9 minutes") << shelf(9) << QStringLiteral("10 to 1440 minutes");
    QTest::newRow("shelve for 1441 minutes") << shelf(1441) << QStringLiteral("10 to 1440 minutes");
    QTest::newRow("shelve for -30 minutes") << shelf(-30) << QStringLiteral("10 to 1440 minutes");
}

void TestStationCommands::refused()
{
    using Change = std::function<QByteArray(QJsonObject)>;
    QFETCH(Change, change);
    QFETCH(QString, reason);
    Rig &rig = shared();
    QVERIFY2(m_sharedConnected, qPrintable(rig.broker.log()));
    // Each row finds pH H waiting; an accepted one acknowledges it. Rows
    // ten minutes apart: raised this often, it would be chattering.
    rig.w.clock.current = rig.w.clock.current.addSecs(600);
    // Ends the alarm that the row before left acknowledged, so that 8.8 raises a new one.
    rig.w.monitor.alarms().readingAccepted(Quantity::Ph, 8.0);
    rig.w.monitor.alarms().readingAccepted(Quantity::Ph, 8.8);
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);

    // Built after the clock has been moved, so the command is fresh before the row changes it.
    const std::optional<QJsonObject> r =
        rig.sendAndWait(Supervisor.user, change(command(rig, QStringLiteral("acknowledge"), Ph)));
    QVERIFY2(r, "no answer");
    if (reason.isEmpty()) {
        QVERIFY2(r->value(QStringLiteral("result")) == QStringLiteral("accepted"),
                 qPrintable(describe(r)));
        QCOMPARE(rig.state(Ph), AlarmState::ActiveAcknowledged);
        return;
    }
    QVERIFY2(r->value(QStringLiteral("result")) == QStringLiteral("refused"),
             qPrintable(describe(r)));
    // Only a part is compared, so the station may word the rest of its reason freely.
    QVERIFY2(r->value(QStringLiteral("reason")).toString().contains(reason),
             qPrintable(describe(r)));
    // A refused command must not have acted before it was refused.
    QCOMPARE(rig.state(Ph), AlarmState::ActiveUnacknowledged);
    // The station goes on taking commands.
    const std::optional<QJsonObject> next =
        rig.sendAndWait(Supervisor.user, json(command(rig, QStringLiteral("acknowledge"), Ph)));
    // This command has a request_id of its own and names the same alarm, so the refusal before it
    // has blocked neither the sender nor the tag.
    QVERIFY2(next && next->value(QStringLiteral("result")) == QStringLiteral("accepted"),
             qPrintable(describe(next)));
    QCOMPARE(rig.state(Ph), AlarmState::ActiveAcknowledged);
}

QTEST_MAIN(TestStationCommands)
#include "tst_stationcommands.moc"
