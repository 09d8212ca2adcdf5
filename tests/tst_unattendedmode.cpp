// SPDX-License-Identifier: GPL-3.0-or-later
// The program left alone over the module simulator: the watch mode switched
// at the next cycle, the plant told the mode and nothing stale, and the Line
// window showing what the line did.
#include "core/apptexts.h"
#include "core/notices.h"
#include "csvline.h"
#include "link/linesettings.h"
#include "link/linewatcher.h"
#include "measure/linestatistics.h"
#include "measure/polling.h"
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/publishoptions.h"
#include "queuefolder.h"
#include "realtime.h"
#include "settings/settings.h"
#include "syncwait.h"
#include "testlocale.h"
#include "ui/calibration/frmcalkolmira.h"
#include "ui/common/elidedlabel.h"
#include "ui/line/linewindow.h"
#include "ui/logging/frmlogkolmira.h"
#include "ui/widgets/readoutlabel.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"
#include "unattendedstation.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Each test runs a simulator of its own. Two of them stop the read timer and step the program with
// cycle(), so that they can look at it between cycles; the one with the plant leaves the timer
// running and waits for what is published.
class TestUnattendedMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and texts as written here
    void modeSwitchesAtTheNextCycle();
    void plantIsToldTheModeAndNothingStale();
    void lineWindowShowsWhatTheLineDid();
};

// Takes the program from attended to unattended and back, with the pH module silent across the
// second switch, so that the same failure is seen handled in both modes.
void TestUnattendedMode::modeSwitchesAtTheNextCycle()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    // Made from the plain fixture and not as an UnattendedStation, since the test has to start in
    // attended mode. The channels are therefore switched on by hand below.
    WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartNow,
                    WindowFixture::RealPort};
    // With the timer stopped no cycle can slip in between the request for a mode and the checks
    // that it is not yet in force.
    w.monitor.timer(MonitorTimer::Read).stop();
    for (const char *name : Channels)
        w.ctl<TwoStateButton>(name)->setValue(true);
    Poller &poller = w.monitor.poller();
    MonitorModel &model = w.monitor.model();
    auto *watch = w.ctl<ElidedLabel>("lblWatch");
    QVERIFY(watch->isHidden()); // attended: the bar as it always was

    // Asked for between cycles; in force when the next one starts, and that
    // cycle reads every channel.
    w.ctl<QAction>("mnuUnattended")->trigger();
    QCOMPARE(model.requestedMode(), WatchMode::Unattended);
    QCOMPARE(model.mode(), WatchMode::Attended);
    // The setting is stored with the request, without waiting for the cycle that puts the mode in
    // force.
    QVERIFY(Settings().value(SettingKeys::Unattended).toBool());
    // Changed after the request, so a read-out of 26 can only come from the cycle that switches
    // the mode.
    QCOMPARE(sim.command(QStringLiteral("value 1 26")), QStringLiteral("ok"));
    cycle(poller);
    QCOMPARE(model.mode(), WatchMode::Unattended);
    QVERIFY(!watch->isHidden());
    QCOMPARE(watch->text(), AppTexts::UnattendedMode);
    QCOMPARE(w.ctl<QLabel>("lblTherm1")->text(), QStringLiteral("26"));
    QCOMPARE(w.ctl<QLabel>("lblmV")->text(), QStringLiteral("2800"));

    QCOMPARE(sim.command(QStringLiteral("fault 6 silent")), QStringLiteral("ok"));
    cycle(poller);
    // Unattended, the failure raises no message and leaves the channel on; the module is only
    // marked as in fault.
    QVERIFY(w.dialogs.messages.isEmpty());
    QVERIFY(w.ctl<TwoStateButton>("cwbPh")->value());
    QVERIFY(model.moduleFault(Module::Ph));

    // Back to attended: the operator answers for the modules again.
    w.ctl<QAction>("mnuUnattended")->trigger();
    QVERIFY(!Settings().value(SettingKeys::Unattended).toBool());
    // A new value again, to show that the thermistor is still read in the cycle where the pH
    // module fails.
    QCOMPARE(sim.command(QStringLiteral("value 1 27")), QStringLiteral("ok"));
    cycle(poller);
    QCOMPARE(model.mode(), WatchMode::Attended);
    // Attended, the same silence is handled the other way round: the fault mark goes, one message
    // is shown and the pH channel is switched off.
    QVERIFY(!model.moduleFault(Module::Ph));
    QCOMPARE(w.dialogs.messageTexts(), QStringList{AppTexts::PhFail});
    QVERIFY(!w.ctl<TwoStateButton>("cwbPh")->value());
    QCOMPARE(w.ctl<QLabel>("lblTherm1")->text(), QStringLiteral("27"));
    QVERIFY(watch->isHidden());
}

void TestUnattendedMode::plantIsToldTheModeAndNothingStale()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber plant;
    // Subscribed before publishing starts, so the first messages are not missed.
    QVERIFY(plant.subscribe(broker.port(), {QStringLiteral("qev/tank9/#")}));
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    // Made before the program, so it goes after the program's publisher
    // has let go of it.
    QueueFolder queue;
    // Its read timer is left running here, so cycles come by themselves and the checks below wait
    // for their effects.
    UnattendedStation s;
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = QStringLiteral("tank9");
    o.queueFolder = queue.filePath(QStringLiteral("queue"));
    s.w.monitor.startPublishing(o, true);

    const QString mode = QStringLiteral("qev/tank9/mode");
    // Until a first message arrives there is no value; an empty array stands in for it, so the
    // comparison keeps waiting instead of reading an absent one.
    QTRY_COMPARE_WITH_TIMEOUT(plant.last(mode).value_or(QByteArray()), QByteArray("unattended"),
                              RealTimeMarginMs);
    QTRY_VERIFY_WITH_TIMEOUT(plant.last(QStringLiteral("qev/tank9/line")).has_value(),
                             RealTimeMarginMs);
    // The wait above leaves the test if it runs out, so the optional holds a value when it is
    // dereferenced here.
    const QJsonObject line =
        QJsonDocument::fromJson(*plant.last(QStringLiteral("qev/tank9/line"))).object();
    QVERIFY(line.value(QStringLiteral("modules")).toObject().contains(QStringLiteral("ph")));

    // The pH module falls silent: once its values are stale, the cycles'
    // states leave them out and their topics get nothing new.
    QTRY_VERIFY_WITH_TIMEOUT(plant.count(QStringLiteral("qev/tank9/ph")) > 0, RealTimeMarginMs);
    // Silenced only after a pH message has been seen, so that the count of 0 further down means
    // the messages stopped and not that they never began.
    QCOMPARE(sim.command(QStringLiteral("fault 6 silent")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!s.w.monitor.model().fresh(Quantity::Ph), RealTimeMarginMs);
    // Cleared only once the pH is stale: states sent while it was still fresh rightly contain it
    // and would fail the loop below.
    plant.clear();
    const QString state = QStringLiteral("qev/tank9/state");
    // Two states show that the cycles go on being published; without them the loop could pass with
    // nothing to check.
    QTRY_VERIFY_WITH_TIMEOUT(plant.count(state) >= 2, RealTimeMarginMs);
    for (const QByteArray &payload : plant.payloads(state)) {
        const QJsonObject cycle = QJsonDocument::fromJson(payload).object();
        // The keys have to be absent altogether; an old value under them would fail, and so would
        // a null.
        QVERIFY2(!cycle.contains(QStringLiteral("ph")) && !cycle.contains(QStringLiteral("ph_mv")),
                 payload.constData());
        QVERIFY2(cycle.contains(QStringLiteral("therm1")), payload.constData());
    }
    QCOMPARE(plant.count(QStringLiteral("qev/tank9/ph")), 0);
    QVERIFY(s.boxes().isEmpty());

    // The operator takes over: the plant hears it with the next cycle.
    s.w.ctl<QAction>("mnuUnattended")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(plant.last(mode).value_or(QByteArray()), QByteArray("attended"),
                              RealTimeMarginMs);
    s.w.monitor.timer(MonitorTimer::Read).stop();
}

// Two cycles with a known refusal give exact figures for both tables; a third then checks the
// window's own refresh, and the reset comes last.
void TestUnattendedMode::lineWindowShowsWhatTheLineDid()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    UnattendedStation s;
    s.w.monitor.timer(MonitorTimer::Read).stop();
    Poller &poller = s.w.monitor.poller();
    // The module answers, but with a question mark, so it is counted under "refused (?)" and not
    // as silent.
    QCOMPARE(sim.command(QStringLiteral("fault 6 question")), QStringLiteral("ok"));
    cycle(poller);
    cycle(poller);

    s.w.ctl<QAction>("mnuLine")->trigger();
    // A QPointer turns null if the window is deleted, so it cannot be left pointing at one that
    // has gone.
    QPointer<LineWindow> line = topLevel<LineWindow>();
    QVERIFY(line);
    // Fills the tables now, without waiting for the window's next refresh.
    line->redraw();
    QAbstractItemModel *modules = control<QTableView>(*line, "tblModules")->model();
    // Finds the column by its heading, so the checks do not depend on the order of columns. An
    // unknown heading returns a text that fails the comparison and names the column.
    const auto cell = [modules](int row, const QString &column) {
        for (int c = 0; c < modules->columnCount(); ++c) {
            if (modules->headerData(c, Qt::Horizontal).toString() == column)
                return modules->index(row, c).data().toString();
        }
        return QStringLiteral("no column ") + column;
    };
    // Rows in the order flow, pH, the thermistors, the calibration module.
    QCOMPARE(modules->rowCount(), 6);
    QCOMPARE(cell(1, QStringLiteral("Module")), QStringLiteral("pH (6)"));
    // One refusal for each of the two cycles, and so no valid reply and no time of a last good
    // one.
    QCOMPARE(cell(1, QStringLiteral("refused (?)")), QStringLiteral("2"));
    QCOMPARE(cell(1, QStringLiteral("Valid")), QStringLiteral("0"));
    QCOMPARE(cell(1, QStringLiteral("Now")), QStringLiteral("in fault"));
    // The flow module is the contrast: both its replies were good and its state is left blank.
    QCOMPARE(cell(0, QStringLiteral("Now")), QString());
    QCOMPARE(cell(0, QStringLiteral("Valid")), QStringLiteral("2"));
    QVERIFY(!cell(0, QStringLiteral("Last good reply")).isEmpty());
    QVERIFY(cell(1, QStringLiteral("Last good reply")).isEmpty());

    // The newest exchange first, its reply bytes escaped.
    QAbstractItemModel *traffic = control<QTableView>(*line, "tblTraffic")->model();
    const auto text = [traffic](int row, int column) {
        return traffic->index(row, column).data().toString();
    };
    // Two cycles of five exchanges each. The calibration module has a row in the table above but
    // no exchange in a cycle.
    QCOMPARE(traffic->rowCount(), 10);
    QCOMPARE(text(0, 1), QStringLiteral("Thermistor 3 (3)"));
    // The doubled backslash is C++ notation: the cell shows a backslash and an r in place of the
    // carriage return.
    QCOMPARE(text(0, 2), QStringLiteral("$3RD\\r"));
    QCOMPARE(text(0, 3), QStringLiteral("*+00021.25\\r"));
    // Counting back through the last cycle, rows 0 to 2 are thermistors 3, 2 and 1, which puts the
    // pH module in row 3.
    QCOMPARE(text(3, 3), QStringLiteral("?6\\r"));
    QCOMPARE(text(3, 4), QStringLiteral("refused (?)"));

    // Another cycle shows with the window's next refresh, the newest on top.
    cycle(poller);
    // redraw() is not called this time, so the five new rows can only come from the window's own
    // refresh.
    QTRY_COMPARE(traffic->rowCount(), 15);
    QCOMPARE(cell(1, QStringLiteral("refused (?)")), QStringLiteral("3"));
    QCOMPARE(text(0, 1), QStringLiteral("Thermistor 3 (3)"));

    QTest::mouseClick(control<QPushButton>(*line, "cmdReset"), Qt::LeftButton);
    // Checked straight after the click: the reset has to empty the counts and the traffic without
    // waiting for a refresh.
    QCOMPARE(cell(1, QStringLiteral("refused (?)")), QStringLiteral("0"));
    QCOMPARE(traffic->rowCount(), 0);
    QVERIFY(s.boxes().isEmpty());
    line->close();
}

QTEST_MAIN(TestUnattendedMode)
#include "tst_unattendedmode.moc"
