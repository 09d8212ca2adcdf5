// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet window over a real broker and real stations: several programs
// publishing as stations of their own appear with their values, one killed
// goes offline by its will, a line unplugged shows lost and back, a damaged
// payload upsets no other station, and an alarm answered from a station's
// detail goes out on the broker as the stations expect a command.
#include "app/stationfleet.h"
#include "core/loginname.h"
#include "fakeclock.h"
#include "fleet/fleetservice.h"
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttpublisher.h"
#include "mqttsubscriber.h"
#include "publish/publishoptions.h"
#include "settings/settings.h"
#include "ui/fleet/fleetdetail.h"
#include "ui/fleet/fleettablemodel.h"
#include "ui/fleet/fleetwindow.h"
#include "unattendedstation.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QHostInfo>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace {
// Milliseconds, the limit of the long waits. A wait ends as soon as its condition holds, so a
// generous limit costs time only when something fails.
constexpr int Patience = 30000;

// One program publishing as a station, with its settings, data and runtime
// folders of its own.
struct StationProcess
{
    // Declared before the process, so it is destroyed after it: the folders outlive the program
    // that uses them.
    QTemporaryDir dir;
    QProcess process;

    void start(const QStringList &arguments, const QString &comm1 = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display is needed for the child: its windows are drawn off screen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *folder : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const QString path = dir.filePath(QString::fromLatin1(folder));
            QDir().mkpath(path);
            env.insert(QString::fromLatin1(folder), path);
        }
        // The runtime folder has to be the owner's alone, mode 0700, which mkpath does not see to.
        QFile::setPermissions(dir.filePath(QStringLiteral("XDG_RUNTIME_DIR")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        // The variable is dropped from the inherited environment first, so that a port set in the
        // shell running the test cannot reach a station started without one.
        env.remove(QStringLiteral("QEV_COMM1"));
        if (!comm1.isEmpty())
            env.insert(QStringLiteral("QEV_COMM1"), comm1);
        process.setProcessEnvironment(env);
        // The station's error output is passed through to the test's own, so its messages stand in
        // the test log next to the failure they explain.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that dies takes its stations with it.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start(QStringLiteral(QEV_PATH), arguments);
    }
    // Asks with SIGTERM first and waits up to 10 s for an orderly end, then kills. The last wait
    // reaps the process before QProcess is destroyed. A station already killed by a test is not
    // running and skips all this.
    ~StationProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Looks the row up by station name at each call, since sorting and filtering move rows about. A
// station without a row gives "<no row>", so a failed comparison tells it from an empty cell.
QVariant cellData(const QAbstractItemModel &model, const QString &station, int column, int role)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex i = model.index(row, column);
        if (i.data(FleetTableModel::StationRole).toString() == station)
            return i.data(role);
    }
    return QStringLiteral("<no row>");
}

QString cell(const QAbstractItemModel &model, const QString &station, int column)
{
    return cellData(model, station, column, Qt::DisplayRole).toString();
}

// Greyed as a read-out that is not fresh.
bool greyed(const QAbstractItemModel &model, const QString &station, int column)
{
    // The test is whether the model gives a foreground brush at all, not which colour it is: a
    // fresh value has no brush of its own, and an empty QVariant does not convert to one.
    return cellData(model, station, column, Qt::ForegroundRole).canConvert<QBrush>();
}

// Gives an empty object when nothing has come on the topic, or when the payload is not a JSON
// object, so the caller's field checks fail instead of a null being dereferenced.
QJsonObject lastCommand(const MqttSubscriber &s, const QString &topic)
{
    const auto last = s.last(topic);
    return last ? QJsonDocument::fromJson(*last).object() : QJsonObject();
}
} // namespace

// Qt Test runs the private slots in the order declared, and these tests lean on it: they share one
// broker, one service and one window, and each leaves its mark. The station t2, killed in the
// fourth, is expected offline at the head of the list afterwards, and t1 counts no damage until
// the second. Moving a slot means checking what the later ones assume.
class TestFleet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stationsAppearWithTheirValues();
    void damagedPayloadUpsetsNoOtherStation();
    void unpluggedLineShowsLostThenBack();
    void killedStationGoesOfflineByItsWill();
    // Not a test itself: Qt Test calls it for the rows with which the slot of the same name
    // without "_data" is then run, once for each.
    void commandFromTheDetailByKeyboard_data();
    void commandFromTheDetailByKeyboard();
    void silentStationTurnsStaleAfterAMinute();
    void fleetOpensFromTheFileMenu();
    void fiftyRowsFitA1080LineScreen();
    void fleetComesBackWithTheBroker();

private:
    // Null until the service has heard of the name. The first test waits for t1, t2 and t3 to
    // exist, and the later ones dereference them without asking again.
    const StationSnapshot *station(const QString &name) const { return m_service->snapshot(name); }
    // The text for a failed wait: it shows which part of the condition was lacking. A reading
    // without a value prints as nothing, not as zero.
    QString describe(const QString &name) const
    {
        const StationSnapshot *s = station(name);
        if (!s)
            return name + QStringLiteral(": never heard of");
        return QStringLiteral("%1: presence %2, pH %3, line '%4', mode '%5', damaged %6 %7")
            .arg(name)
            .arg(int(s->presence))
            .arg(s->readings[0].value ? QString::number(*s->readings[0].value) : QString())
            .arg(s->lineState, s->mode)
            .arg(s->damaged)
            .arg(s->lastDamage);
    }

    // Declared first and so destroyed last, after whatever client of it is still left in this
    // object.
    MqttBroker m_broker;
    SystemClock m_clock;
    std::unique_ptr<StationProcess> m_t1, m_t2;
    std::unique_ptr<ModsimProcess> m_modsim;
    std::unique_ptr<UnattendedStation> m_t3;
    // Goes when the test object does, by which time cleanupTestCase has already ended t3, whose
    // queue lies in it.
    QTemporaryDir m_t3Queue;
    std::unique_ptr<FleetService> m_service;
    std::unique_ptr<FleetWindow> m_window;
    // Speaks for stations the test plays, and puts payloads on the topics of real ones. Being a
    // client of its own, it is not tied to the life of any station.
    MqttPublisher m_player;
};

void TestFleet::initTestCase()
{
    // The broker comes first, because its URL and port, read after the start, are handed to each
    // client below.
    QVERIFY2(m_broker.start(), qPrintable(m_broker.log()));
    const QString url = m_broker.url();
    m_t1 = std::make_unique<StationProcess>();
    m_t1->start({QStringLiteral("--demo"), QStringLiteral("--station"), QStringLiteral("t1"),
                 QStringLiteral("--mqtt"), url});
    m_t2 = std::make_unique<StationProcess>();
    m_t2->start({QStringLiteral("--demo"), QStringLiteral("--station"), QStringLiteral("t2"),
                 QStringLiteral("--mqtt"), url});
    // This says only that the programs were launched. Whether they publish is for the first test
    // to wait for.
    for (auto *s : {m_t1.get(), m_t2.get()})
        QVERIFY(s->process.waitForStarted(Patience));
    // A station on a simulator of the test's own, so that its line can be
    // unplugged: the program's own parts in this process, watching
    // unattended, so that it reopens the line when the device is back.
    m_modsim = std::make_unique<ModsimProcess>(1);
    QVERIFY(m_modsim->start());
    // Set before t3 is created, so that its readings can be compared with a known number: the
    // first test expects 25.0 from Therm1.
    QVERIFY(m_modsim->setKnownValues());
    m_t3 = std::make_unique<UnattendedStation>();
    PublishOptions t3;
    t3.host = QStringLiteral("127.0.0.1");
    t3.port = m_broker.port();
    t3.station = QStringLiteral("t3");
    t3.queueFolder = m_t3Queue.filePath(QStringLiteral("queue"));
    m_t3->w.monitor.startPublishing(t3, true);

    FleetOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = m_broker.port();
    // The name comes back as the last level of the command topic, command/from/supervisor, which
    // the command test subscribes to and compares.
    options.user = QStringLiteral("supervisor");
    options.brokerText = url;
    m_service = std::make_unique<FleetService>(options, m_clock);
    // The window holds on to the service by reference, so the service is made before it and must
    // outlive it.
    m_window = std::make_unique<FleetWindow>(*m_service);
    m_service->start();
    m_window->show();
    QVERIFY(m_player.connect(m_broker.port()));
}

void TestFleet::cleanupTestCase()
{
    // The window goes before the service it refers to, and t3 before the simulator it reads from,
    // so that nothing is left using what has already gone.
    m_window.reset();
    m_service.reset();
    m_t1.reset();
    m_t2.reset();
    m_t3.reset();
    m_modsim.reset();
}

void TestFleet::stationsAppearWithTheirValues()
{
    const QAbstractItemModel &model = *m_window->table()->model();
    for (const QString &name : {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}) {
        // Presence, readings and line state do not come in one message, so a station may be online
        // before it has a pH. All are waited for together, and the pointer is tested first because
        // the station may not have been heard of yet.
        QTRY_VERIFY2_WITH_TIMEOUT(
            station(name) && station(name)->presence == StationSnapshot::Presence::Online &&
                station(name)->readings[0].value &&
                station(name)->lineState == QLatin1String("open"),
            qPrintable(describe(name)), Patience);
        // Taken after the wait and used with no further wait, so no message is handled between
        // these checks and they all look at the same state.
        const StationSnapshot &s = *station(name);
        QVERIFY(s.readings[static_cast<std::size_t>(Quantity::FlowLpm)].value);
        QCOMPARE(s.damaged, 0);
        QVERIFY(cell(model, name, FleetTableModel::PresenceColumn).startsWith(u"online since"));
        QVERIFY(!cell(model, name, FleetTableModel::Therm1Column).isEmpty());
        QCOMPARE(cell(model, name, FleetTableModel::LineColumn), QStringLiteral("open"));
    }
    // The mode tells t3, which watches unattended, from the two demo programs.
    QCOMPARE(station(QStringLiteral("t3"))->mode, QStringLiteral("unattended"));
    for (const QString &name : {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}) {
        QVERIFY(station(name)->readings[static_cast<std::size_t>(Quantity::PhTemp)].value);
        QVERIFY(!cell(model, name, FleetTableModel::PhColumn).isEmpty());
    }
    // The simulator's known thermistor, as the station read it.
    QTRY_COMPARE_WITH_TIMEOUT(
        station(QStringLiteral("t3"))->readings[static_cast<std::size_t>(Quantity::Therm1)].value,
        std::optional<double>(25.0), Patience);
    // Fresh values are not greyed.
    QVERIFY(!greyed(model, QStringLiteral("t1"), FleetTableModel::PhColumn));
    // The service gathers a trend from the readings as they come, with no detail window open. The
    // pointer is tested before its points are.
    QVERIFY(m_service->trend(QStringLiteral("t1")) &&
            !m_service->trend(QStringLiteral("t1"))->points().empty());
}

void TestFleet::damagedPayloadUpsetsNoOtherStation()
{
    // Noted before the damage is sent, so that a later value proves t2 was heard after it.
    const qint64 t2Heard = station(QStringLiteral("t2"))->readings[0].heardMs;
    // Two kinds of damage: this one is cut off and is not JSON at all, while the next parses well
    // but has a number where the tag's text belongs. Each must count once, which makes 2 from the
    // 0 seen by the test before.
    QVERIFY(m_player.publish(QStringLiteral("qev/t1/state"), QByteArrayLiteral("{\"time\":")));
    QVERIFY(m_player.publish(QStringLiteral("qev/t1/alarms"), QByteArrayLiteral("[{\"tag\":1}]")));
    QTRY_COMPARE_WITH_TIMEOUT(station(QStringLiteral("t1"))->damaged, 2, Patience);
    // Both payloads come from one client, state first and alarms second, so the last damage kept
    // is that of the alarms.
    QVERIFY(station(QStringLiteral("t1"))->lastDamage.startsWith(u"alarms:"));
    // The cell puts the count before the reason, as in "2: alarms: ...".
    QVERIFY(cell(*m_window->table()->model(), QStringLiteral("t1"), FleetTableModel::DamagedColumn)
                .startsWith(u"2: "));
    // The damaged station goes on being read, and the others never noticed.
    const qint64 t1Heard = station(QStringLiteral("t1"))->readings[0].heardMs;
    // A new time on the pH shows that a good state from t1 is still taken after the bad one.
    QTRY_VERIFY_WITH_TIMEOUT(station(QStringLiteral("t1"))->readings[0].heardMs > t1Heard,
                             Patience);
    QTRY_VERIFY_WITH_TIMEOUT(station(QStringLiteral("t2"))->readings[0].heardMs > t2Heard,
                             Patience);
    QCOMPARE(station(QStringLiteral("t2"))->damaged, 0);
    QCOMPARE(station(QStringLiteral("t3"))->damaged, 0);
}

void TestFleet::unpluggedLineShowsLostThenBack()
{
    // The simulator drops the line while t3 keeps its connection to the broker, so the loss is
    // reported by the station itself and is no matter of presence.
    QCOMPARE(m_modsim->command(QStringLiteral("unplug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(station(QStringLiteral("t3"))->lineState, QStringLiteral("lost"),
                              Patience);
    // Waited for apart from the snapshot, as the table need not follow it in the same instant.
    QTRY_COMPARE_WITH_TIMEOUT(
        cell(*m_window->table()->model(), QStringLiteral("t3"), FleetTableModel::LineColumn),
        QStringLiteral("lost"), Patience);
    QCOMPARE(m_modsim->command(QStringLiteral("replug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(station(QStringLiteral("t3"))->lineState, QStringLiteral("open"),
                              Patience);
    // The line is open again, yet the outage stays on record: the list must hold at least one
    // entry, not merely exist.
    QVERIFY(station(QStringLiteral("t3"))->lineJson.contains("\"outages\":[{"));
}

void TestFleet::killedStationGoesOfflineByItsWill()
{
    // SIGKILL cannot be caught, so t2 has no chance to say goodbye or to disconnect in order. What
    // turns it offline is the will the broker publishes for it.
    QCOMPARE(::kill(static_cast<pid_t>(m_t2->process.processId()), SIGKILL), 0);
    QVERIFY(m_t2->process.waitForFinished(Patience));
    QTRY_COMPARE_WITH_TIMEOUT(station(QStringLiteral("t2"))->presence,
                              StationSnapshot::Presence::Offline, Patience);
    // The worst first: an offline station heads the list.
    const QAbstractItemModel &model = *m_window->table()->model();
    // The row is asked for by its place, not by name, because the sorting is what is checked here.
    QTRY_COMPARE_WITH_TIMEOUT(model.index(0, FleetTableModel::StationColumn).data().toString(),
                              QStringLiteral("t2"), Patience);
    QVERIFY(model.index(0, FleetTableModel::PresenceColumn)
                .data()
                .toString()
                .startsWith(u"offline since"));
    // Its last readings stay, greyed.
    QVERIFY(!model.index(0, FleetTableModel::PhColumn).data().toString().isEmpty());
    QVERIFY(greyed(model, QStringLiteral("t2"), FleetTableModel::PhColumn));
    QVERIFY(station(QStringLiteral("t1"))->presence == StationSnapshot::Presence::Online);
}

void TestFleet::commandFromTheDetailByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("note");
    QTest::newRow("acknowledge") << int(Qt::Key_K) << int(Qt::ControlModifier) << "acknowledge"
                                 << "ph_hh" << -1 << QString();
    QTest::newRow("acknowledge all")
        << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::ShiftModifier) << "acknowledge_all"
        << QString() << -1 << QString();
    QTest::newRow("shelve") << int(Qt::Key_H) << int(Qt::ControlModifier) << "shelve"
                            << "ph_hh" << 30 << "probe swap";
}

void TestFleet::commandFromTheDetailByKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, action);
    QFETCH(QString, tag);
    QFETCH(int, minutes);
    QFETCH(QString, note);
    // A station played by the test: online, two alarms not normal.
    const QString p = QStringLiteral("qev/p1/");
    // Sent retained, like the alarms after it, so the broker keeps p1's state for whoever
    // subscribes later. The three data rows send the same again, which leaves p1 as it was.
    QVERIFY(m_player.publish(p + QStringLiteral("status"), "online", true));
    QVERIFY(m_player.publish(
        p + QStringLiteral("alarms"),
        R"([{"tag":"ph_hh","state":"active unacknowledged","since":"2027-01-03T10:00:00.000Z","priority":"high","value":9.1,"limit":9},)"
        R"({"tag":"flow_l","state":"active acknowledged","since":"2027-01-03T09:00:00.000Z","priority":"low","value":0.5,"limit":1}])",
        true));
    // A new subscriber for each data row, so that a count of 1 means this row's command. It
    // subscribes before the key is pressed, since a command that is not retained would be lost to
    // a late listener.
    MqttSubscriber commands;
    QVERIFY(commands.subscribe(m_broker.port(), {QStringLiteral("qev/p1/command/#")}));
    QTRY_VERIFY_WITH_TIMEOUT(station(QStringLiteral("p1")) &&
                                 station(QStringLiteral("p1"))->alarms.size() == 2,
                             Patience);

    // An unacknowledged high alarm comes after the offline station and
    // before every station with nothing to acknowledge.
    const QAbstractItemModel &rows = *m_window->table()->model();
    QTRY_COMPARE(rows.index(0, 0).data().toString(), QStringLiteral("t2"));
    int p1Row = -1;
    // Walks down the list until p1 turns up. With t2, p1, t1, t3 and nothing to acknowledge at t1
    // and t3, p1Row is 1 by the time t1 is reached and all is well; had t1 come first, p1Row would
    // still be -1 and the check fails. Other stations with unacknowledged alarms may stand on
    // either side.
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString name = rows.index(r, 0).data().toString();
        if (name == QLatin1String("p1"))
            p1Row = r;
        else if (name != QLatin1String("t2") && station(name)->unacknowledged() == 0)
            QVERIFY2(p1Row >= 0, qPrintable(name + QStringLiteral(" before p1")));
    }
    QVERIFY(p1Row > 0);

    // From the filter to the row to its detail, by keyboard alone.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *filter = m_window->findChild<QLineEdit *>(QStringLiteral("txtFleetFilter"));
    QVERIFY(filter);
    filter->setFocus();
    // Selected so that typing replaces whatever the filter held.
    filter->selectAll();
    QTest::keyClicks(filter, QStringLiteral("p1"));
    QTRY_COMPARE(m_window->table()->model()->rowCount(), 1);
    m_window->table()->setFocus();
    // Return opens the detail of the current row, and Home sees to it that the one row left has a
    // current cell.
    QTest::keyClick(m_window->table(), Qt::Key_Home);
    QTest::keyClick(m_window->table(), Qt::Key_Return);
    FleetDetail *detail = m_window->detail(QStringLiteral("p1"));
    QVERIFY(detail);
    QTRY_COMPARE(detail->alarmTable()->rowCount(), 2);
    // Answers in the operator's place, so no dialog waits for a person. Returning true confirms
    // the shelving. The acknowledging rows set it too but do not come to use it.
    detail->setAskShelf([](QWidget *, int *m, QString *n) {
        *m = 30;
        *n = QStringLiteral("probe swap");
        return true;
    });
    auto *result = detail->findChild<QLabel *>(QStringLiteral("lblCommandResult"));
    QVERIFY(QTest::qWaitForWindowActive(detail));
    // The key goes to the native window and not to a chosen widget, so it finds its shortcut as a
    // typed key would.
    QTest::keyClick(detail->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // No retry is needed: p1 answers only when this test publishes the answer, so the text cannot
    // have moved on from waiting.
    QVERIFY2(result->text().contains(u"waiting"), qPrintable(result->text()));

    const QString topic = QStringLiteral("qev/p1/command/from/supervisor");
    QTRY_COMPARE_WITH_TIMEOUT(commands.count(topic), 1, Patience);
    // The subscription's wildcard also covers command/result, so the last message has to be read
    // before the test publishes any result.
    const MqttSubscriber::Message m = commands.messages().constLast();
    QVERIFY(!m.retained);
    const QJsonObject body = lastCommand(commands, topic);
    QCOMPARE(body.value(u"action").toString(), action);
    QCOMPARE(body.value(u"tag").toString(), tag);
    // A missing field and an empty one both read as an empty string above, so this tells them
    // apart: acknowledging all must leave the tag out altogether.
    QCOMPARE(body.contains(u"tag"), !tag.isEmpty());
    QCOMPARE(body.contains(u"minutes"), minutes >= 0);
    if (minutes >= 0)
        QCOMPARE(body.value(u"minutes").toInt(), minutes);
    QCOMPARE(body.value(u"note").toString(), note);
    QCOMPARE(body.value(u"login").toString(), loginName());
    QCOMPARE(body.value(u"host").toString(), QHostInfo::localHostName());
    const QString id = body.value(u"request_id").toString();
    // QUuid reads the text with or without braces, so the next check is what settles the bare
    // form.
    QVERIFY(!QUuid::fromString(id).isNull());
    QVERIFY(!id.contains(u'{'));
    const QString sent = body.value(u"sent").toString();
    // The exact form matters, with three digits of milliseconds and a closing Z for UTC, as in
    // 2027-01-03T10:00:00.000Z. The check after it is on the time itself, within a minute of now
    // either way.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                 .match(sent)
                 .hasMatch(),
             qPrintable(sent));
    QVERIFY(qAbs(QDateTime::fromString(sent, Qt::ISODateWithMs)
                     .secsTo(QDateTime::currentDateTimeUtc())) < 60);

    // The station's answer shows where the command was sent from; one for
    // another request is not this one's.
    const QByteArray other = QJsonDocument(QJsonObject{{"request_id", "another"},
                                                       {"action", action},
                                                       {"result", "accepted"},
                                                       {"reason", ""}})
                                 .toJson();
    // Sent ahead of the real answer and saying "accepted", so a detail that took any result for
    // its own would already have the wrong one.
    QVERIFY(m_player.publish(p + QStringLiteral("command/result"), other));
    const QByteArray answer = QJsonDocument(QJsonObject{{"request_id", id},
                                                        {"action", action},
                                                        {"tag", tag},
                                                        {"result", "refused"},
                                                        {"reason", "commands are off"}})
                                  .toJson();
    QVERIFY(m_player.publish(p + QStringLiteral("command/result"), answer));
    QTRY_VERIFY_WITH_TIMEOUT(result->text().contains(u"refused, commands are off"), Patience);
    detail->close();
    // The window is shared: with the filter left on p1, the next data row would not find t2 at the
    // head of the list.
    filter->clear();
}

void TestFleet::silentStationTurnsStaleAfterAMinute()
{
    // A station that stops talking without its will: the broker cut off
    // from it keeps it "online".
    FakeClock clock;
    FleetOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = m_broker.port();
    options.brokerText = m_broker.url();
    FleetService service(options, clock);
    FleetTableModel model(service);
    service.start();
    QVERIFY(m_player.publish(QStringLiteral("qev/quiet/status"), "online", true));
    // Heard retained: the service has subscribed, and hears what follows.
    QTRY_VERIFY_WITH_TIMEOUT(service.snapshot(QStringLiteral("quiet")), Patience);
    QVERIFY(m_player.publish(QStringLiteral("qev/quiet/state"),
                             R"({"time":"2027-01-03T10:00:00.000Z","ph":7.01})"));
    QTRY_VERIFY_WITH_TIMEOUT(service.snapshot(QStringLiteral("quiet")) &&
                                 service.snapshot(QStringLiteral("quiet"))->readings[0].value,
                             Patience);
    const QString name = QStringLiteral("quiet");
    QVERIFY(!greyed(model, name, FleetTableModel::PhColumn));
    QVERIFY(cell(model, name, FleetTableModel::PresenceColumn).startsWith(u"online"));
    // One millisecond past the limit greys the reading, while the station still counts as online.
    // No event is handled between the jump and the checks, so the model must work out freshness
    // from the clock when it is asked.
    clock.current = clock.current.addMSecs(FleetService::ReadingStaleMs + 1);
    QVERIFY(greyed(model, name, FleetTableModel::PhColumn));
    QVERIFY(cell(model, name, FleetTableModel::PresenceColumn).startsWith(u"online"));
    // The two steps add up, ReadingStaleMs + 1 and then SilentMs, to what the cell shows as 65 s
    // since the station was last heard.
    clock.current = clock.current.addMSecs(FleetService::SilentMs);
    QVERIFY(cell(model, name, FleetTableModel::PresenceColumn).startsWith(u"silent for 65 s"));
    // Silent sorts just after offline, before any alarm.
    QCOMPARE(model.severity(*service.snapshot(name)), 1);
    // A word from it and it is back.
    QVERIFY(m_player.publish(QStringLiteral("qev/quiet/state"),
                             R"({"time":"2027-01-03T10:01:01.000Z","ph":7.02})"));
    QTRY_VERIFY_WITH_TIMEOUT(
        cell(model, name, FleetTableModel::PresenceColumn).startsWith(u"online"), Patience);
    QVERIFY(!greyed(model, name, FleetTableModel::PhColumn));
    // The test's retained status goes, so that no later run sees it.
    QVERIFY(m_player.publish(QStringLiteral("qev/quiet/status"), QByteArray(), true));
}

void TestFleet::fleetOpensFromTheFileMenu()
{
    // The broker the Publishing dialog keeps is the one offered.
    Settings store;
    PublishSettings stored;
    stored.broker = m_broker.url();
    stored.save(store);
    QVERIFY(!store.save());
    frmMain &main = m_t3->w.win;
    auto *item = main.findChild<QAction *>(QStringLiteral("mnuFleet"));
    QVERIFY(item);
    QString offered;
    // Set before the trigger, because the dialog is modal and the trigger does not return until it
    // is answered; the timer fires inside the dialog's own event loop. Without a dialog the text
    // stays empty and the comparison below fails.
    QTimer::singleShot(0, [&offered] {
        auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!ask)
            return;
        offered = ask->textValue();
        ask->accept();
    });
    item->trigger();
    QCOMPARE(offered, m_broker.url());
    // This is the window the program opened for itself, not the m_window of the other tests.
    FleetWindow *fleet = m_t3->w.monitor.fleet().window();
    QVERIFY(fleet);
    QVERIFY(fleet->isVisible());
    // It hears the stations, the one it was opened from among them.
    const auto heard = [fleet](const QString &name) {
        const QAbstractItemModel &model = *fleet->table()->model();
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.index(r, 0).data().toString() == name)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heard(QStringLiteral("t3")) && heard(QStringLiteral("t1")), Patience);
    // Asked again, the open window comes forward; no second one.
    QTimer::singleShot(0, [] {
        if (auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget()))
            ask->reject();
    });
    item->trigger();
    QCOMPARE(m_t3->w.monitor.fleet().window(), fleet);
    fleet->close();
}

void TestFleet::fiftyRowsFitA1080LineScreen()
{
    // 1080 lines less a panel and the window's frame.
    m_window->resize(1920, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTableView *table = m_window->table();
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    // The viewport is what the rows really have, with the header, the filter and the rest of the
    // window already taken off.
    QVERIFY2(table->viewport()->height() >= FleetWindow::ShownRows * rowHeight,
             qPrintable(QStringLiteral("%1 px for rows of %2 px")
                            .arg(table->viewport()->height())
                            .arg(rowHeight)));
    // Every column on the screen's width.
    QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
}

void TestFleet::fleetComesBackWithTheBroker()
{
    QVERIFY(m_service->connected());
    // Cuts off all the clients at once, the player among them. No later test needs the player,
    // which is one reason for this one to stand last.
    m_broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->connected(), Patience);
    auto *status = m_window->findChild<QLabel *>(QStringLiteral("lblFleetConnection"));
    QVERIFY(status->text().startsWith(u"Not connected"));
    // Taken while the broker is down, so a later time can come only from a message sent after it
    // is back. That takes t1 finding its own way back as well as the service.
    const qint64 heard = station(QStringLiteral("t1"))->readings[0].heardMs;
    QVERIFY(m_broker.start());
    QTRY_VERIFY_WITH_TIMEOUT(m_service->connected(), Patience);
    QVERIFY(status->text().startsWith(u"Connected"));
    // The stations it knew are still there, and heard again.
    QTRY_VERIFY_WITH_TIMEOUT(station(QStringLiteral("t1"))->readings[0].heardMs > heard, Patience);
    // The dead station is still known and still offline: reconnecting has neither dropped it nor
    // brought it back to life.
    QCOMPARE(station(QStringLiteral("t2"))->presence, StationSnapshot::Presence::Offline);
}

QTEST_MAIN(TestFleet)
#include "tst_fleet.moc"
