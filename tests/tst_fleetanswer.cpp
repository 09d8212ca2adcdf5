// SPDX-License-Identifier: GPL-3.0-or-later
// An alarm answered from the fleet window, all the way: a station taking
// commands raises it, the fleet shows it, an operator acknowledges and
// shelves it from the station's detail by keyboard, the station does it and
// journals who did, as the broker named the sender, and the fleet shows the
// answer and the alarm's new state. The broker's ACL is the README's.
#include "alarms/alarmengine.h"
#include "alarms/alarmjournalreader.h"
#include "commandacl.h"
#include "core/clock.h"
#include "core/loginname.h"
#include "fleet/fleetservice.h"
#include "mqttbroker.h"
#include "publish/publisher.h"
#include "publish/publishoptions.h"
#include "testlocale.h"
#include "ui/fleet/fleetdetail.h"
#include "ui/fleet/fleetwindow.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int Patience = 30000;
// One name for the station's publishing, the fleet's snapshot and the window's filter, which must
// agree.
const QString Station = QStringLiteral("tank5");
using CommandAcl::phHighTherm2Low;
using CommandAcl::Supervisor;
using CommandAcl::Tank5;

} // namespace

class TestFleetAnswer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void acknowledgedAndShelvedFromTheFleet();

private:
    // The alarm as the fleet knows it, after the trip through the broker. An unknown station or
    // tag gives an empty text, so a wait on it simply goes on until the alarm arrives.
    QString fleetAlarmState(const QString &tag) const
    {
        const StationSnapshot *s = m_service->snapshot(Station);
        if (!s)
            return {};
        for (const FleetAlarm &a : s->alarms) {
            if (a.tag == tag)
                return a.state;
        }
        return {};
    }
    // The same alarm as the station's own engine has it, with no broker between. An unknown tag
    // gives the state of a default AlarmStatus.
    AlarmState stationState(const QString &tag) const
    {
        return m_station->monitor.alarms().status(tag).value_or(AlarmStatus{}).state;
    }
    // Who did what, as the station's journal keeps it.
    QStringList journalled() const
    {
        // Reads the files anew at each call, so it can be polled while the station is still
        // writing. A line reads like "ph_h acknowledged by ..."; transitions with nobody's name,
        // such as an alarm raised by a reading, are left out.
        const QDir dir(m_station->settings.dir.filePath(QStringLiteral("alarms")));
        QStringList files;
        for (const QString &name : dir.entryList(QDir::Files))
            files << dir.filePath(name);
        QStringList out;
        for (const AlarmTransition &t : readAlarmJournals(files).transitions) {
            if (!t.who.isEmpty())
                out << t.tag + u' ' + AlarmNames::eventName(t.event) + QStringLiteral(" by ") +
                           t.who;
        }
        return out;
    }
    // Ctrl+key on the detail, with the station's clock at the sender's now,
    // so that the command is fresh by the station's reckoning.
    void press(FleetDetail *detail, Qt::Key key)
    {
        m_station->clock.current = QDateTime::currentDateTime();
        QVERIFY(QTest::qWaitForWindowActive(detail));
        QTest::keyClick(detail->windowHandle(), key, Qt::ControlModifier);
    }

    MqttBroker m_broker;
    // The fleet runs on real time, while the station has a clock that the test sets.
    SystemClock m_clock;
    QTemporaryDir m_queue;
    std::unique_ptr<WindowFixture> m_station;
    std::unique_ptr<FleetService> m_service;
    std::unique_ptr<FleetWindow> m_window;
};

void TestFleetAnswer::initTestCase()
{
    useLocale();
    // The rules are taken from the document an operator would copy, so the test also holds the
    // README to what the programs need. An empty result stops the run before the broker is started
    // with it.
    const QByteArray acl = CommandAcl::readmeAcl(QStringLiteral(SOURCE_DIR));
    QVERIFY(!acl.isEmpty());
    // Accounts and rules are given before the start, so there is no moment in which a client is
    // let in without them.
    m_broker.setAccess({Supervisor, Tank5}, acl);
    QVERIFY2(m_broker.start(), qPrintable(m_broker.log()));

    // Created without starting, because the alarm definitions and the leave to take commands are
    // to be in place before the monitor runs.
    m_station =
        std::make_unique<WindowFixture>(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    m_station->clock.current = QDateTime::currentDateTime();
    m_station->monitor.setAlarmDefinitionsForRun(phHighTherm2Low());
    m_station->monitor.acceptCommandsForRun();
    m_station->monitor.start();
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = m_broker.port();
    o.station = Station;
    // Station and fleet log in under separate accounts, so the broker applies to each the rules
    // written for its side.
    o.user = Tank5.user;
    o.password = Tank5.password;
    o.queueFolder = m_queue.filePath(QStringLiteral("queue"));
    m_station->monitor.startPublishing(o, true);

    FleetOptions fleet;
    fleet.host = QStringLiteral("127.0.0.1");
    fleet.port = m_broker.port();
    // The station's journal must name this account as the sender, next to the login and host.
    fleet.user = Supervisor.user;
    fleet.password = Supervisor.password;
    fleet.brokerText = m_broker.url();
    m_service = std::make_unique<FleetService>(fleet, m_clock);
    m_window = std::make_unique<FleetWindow>(*m_service);
    m_service->start();
    m_window->show();
}

void TestFleetAnswer::cleanupTestCase()
{
    // The window refers to the service, so it goes first.
    m_window.reset();
    m_service.reset();
    m_station.reset();
}

void TestFleetAnswer::acknowledgedAndShelvedFromTheFleet()
{
    // The publisher is tested for null before its status is read. The alarms are raised only once
    // it is connected.
    QTRY_VERIFY_WITH_TIMEOUT(m_station->monitor.publisher() &&
                                 m_station->monitor.publisher()->status().state ==
                                     PublishStatus::State::Connected,
                             Patience);
    // Readings are handed straight to the engine, with no instrument involved: 8.7 is high enough
    // to raise ph_h, and 4.0 low enough to raise therm2_l.
    m_station->monitor.alarms().readingAccepted(Quantity::Ph, 8.7);
    m_station->monitor.alarms().readingAccepted(Quantity::Therm2, 4.0);
    QTRY_COMPARE_WITH_TIMEOUT(fleetAlarmState(QStringLiteral("ph_h")),
                              QStringLiteral("active unacknowledged"), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(fleetAlarmState(QStringLiteral("therm2_l")),
                              QStringLiteral("active unacknowledged"), Patience);

    // From the filter to the station's row to its detail, by keyboard.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *filter = m_window->findChild<QLineEdit *>(QStringLiteral("txtFleetFilter"));
    QVERIFY(filter);
    filter->setFocus();
    QTest::keyClicks(filter, Station);
    QTRY_COMPARE(m_window->table()->model()->rowCount(), 1);
    m_window->table()->setFocus();
    QTest::keyClick(m_window->table(), Qt::Key_Home);
    QTest::keyClick(m_window->table(), Qt::Key_Return);
    FleetDetail *detail = m_window->detail(Station);
    QVERIFY(detail);
    QTRY_COMPARE(detail->alarmTable()->rowCount(), 2);
    auto *result = detail->findChild<QLabel *>(QStringLiteral("lblCommandResult"));
    QVERIFY(result);
    // Takes the place of the question to the operator. The note given here must come out at the
    // station at the end of the test.
    detail->setAskShelf([](QWidget *, int *minutes, QString *note) {
        *minutes = 30;
        *note = QStringLiteral("ice on the probe");
        return true;
    });

    // The worst first: the unacknowledged high alarm is the current row.
    press(detail, Qt::Key_K);
    // First the station's own state, then the answer, the journal and the fleet's view, each with
    // a wait of its own, because they follow at different times.
    QTRY_COMPARE_WITH_TIMEOUT(stationState(QStringLiteral("ph_h")), AlarmState::ActiveAcknowledged,
                              Patience);
    // The other alarm is untouched: the key acknowledged the current row and not the whole list.
    QCOMPARE(stationState(QStringLiteral("therm2_l")), AlarmState::ActiveUnacknowledged);
    QTRY_VERIFY_WITH_TIMEOUT(result->text().contains(u"accepted"), Patience);
    // Login and host are those of this process, where the fleet window runs. The last part is the
    // broker account, which the sender does not get to choose in the message.
    const QString who = QStringLiteral("%1@%2 via broker user supervisor")
                            .arg(loginName(), QHostInfo::localHostName());
    QTRY_VERIFY_WITH_TIMEOUT(journalled().contains(QStringLiteral("ph_h acknowledged by ") + who),
                             Patience);
    QTRY_COMPARE_WITH_TIMEOUT(fleetAlarmState(QStringLiteral("ph_h")),
                              QStringLiteral("active acknowledged"), Patience);

    // The low alarm, one row down, shelved with the operator's note.
    int row = -1;
    // The tag is looked for in all the cells, so the test does not depend on the column it is in
    // or on the order of the rows. A cell without an item gives null and is passed over.
    for (int r = 0; r < detail->alarmTable()->rowCount(); ++r) {
        for (int c = 0; c < detail->alarmTable()->columnCount(); ++c) {
            const QTableWidgetItem *item = detail->alarmTable()->item(r, c);
            if (item && item->text() == QLatin1String("therm2_l"))
                row = r;
        }
    }
    QVERIFY(row >= 0);
    detail->alarmTable()->setFocus();
    // The shortcut acts on the current row, so this is what makes therm2_l the alarm to be
    // shelved.
    detail->alarmTable()->setCurrentCell(row, 0);
    press(detail, Qt::Key_H);
    QTRY_COMPARE_WITH_TIMEOUT(stationState(QStringLiteral("therm2_l")), AlarmState::Shelved,
                              Patience);
    // The state has just been seen as shelved, so the status is there to be read. The note has
    // travelled from the detail through the broker to the engine.
    QCOMPARE(m_station->monitor.alarms().status(QStringLiteral("therm2_l"))->note,
             QStringLiteral("ice on the probe"));
    QTRY_VERIFY_WITH_TIMEOUT(journalled().contains(QStringLiteral("therm2_l shelved by ") + who),
                             Patience);
    QTRY_COMPARE_WITH_TIMEOUT(fleetAlarmState(QStringLiteral("therm2_l")),
                              QStringLiteral("shelved"), Patience);
    detail->close();
}

QTEST_MAIN(TestFleetAnswer)
#include "tst_fleetanswer.moc"
