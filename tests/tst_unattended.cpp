// SPDX-License-Identifier: GPL-3.0-or-later
// The program left alone over the module simulator: failures that never hold
// the watch, and values that grow old rather than lie.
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

class TestUnattended : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and texts as written here
    void transientFaultHoldsNothing_data();
    void transientFaultHoldsNothing();
    void oneThermistorCostsTheOthersNothing_data();
    void oneThermistorCostsTheOthersNothing();
};

void TestUnattended::transientFaultHoldsNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("inFault");   // the module is marked in fault
    QTest::addColumn<bool>("goesStale"); // no value comes while it lasts
    // The modules read after it go on; a late reply takes the line's time
    // from the exchanges that follow it, so they may miss theirs.
    QTest::addColumn<bool>("othersGoOn");

    QTest::newRow("silent") << "silent" << true << true << true;
    QTest::newRow("question") << "question" << true << true << true;
    QTest::newRow("line feed after the frame") << "lf" << true << true << true;
    QTest::newRow("late") << "late" << true << true << false;
    // A reply that cannot be used is no better than none.
    QTest::newRow("short") << "short" << true << true << true;
    QTest::newRow("no number") << "nonumber" << true << true << true;
    // Bytes ahead of a good frame: the frame is read, the bytes counted.
    QTest::newRow("stray") << "stray" << false << false << true;
}

void TestUnattended::transientFaultHoldsNothing()
{
    QFETCH(QString, fault);
    QFETCH(bool, inFault);
    QFETCH(bool, goesStale);
    QFETCH(bool, othersGoOn);

    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    UnattendedStation s;
    s.w.monitor.timer(MonitorTimer::Read).stop(); // the cycles are the test's
    Poller &poller = s.w.monitor.poller();
    cycle(poller);
    QCOMPARE(s.text("lblmV"), QStringLiteral("2800"));

    QCOMPARE(sim.command(QStringLiteral("fault 6 ") + fault), QStringLiteral("ok"));
    // One cycle more than a value stays fresh.
    for (int i = 0; i <= MonitorModel::FreshCycles; ++i)
        cycle(poller);
    QVERIFY2(s.boxes().isEmpty(), qPrintable(s.boxes().join(u'\n')));
    QVERIFY(s.allOn());
    QCOMPARE(s.w.monitor.model().moduleFault(Module::Ph), inFault);
    auto *mv = s.w.ctl<ReadoutLabel>("lblmV");
    QCOMPARE(mv->stale(), goesStale);
    QCOMPARE(s.w.monitor.model().fresh(Quantity::Ph), !goesStale);
    if (goesStale)
        QVERIFY2(mv->toolTip().contains(QStringLiteral("no valid reading")),
                 qPrintable(mv->toolTip()));
    // The other modules went on all the while.
    if (othersGoOn) {
        QCOMPARE(s.text("lblTherm3"), QStringLiteral("21.25"));
        QVERIFY(s.w.monitor.model().fresh(Quantity::Therm3));
    }
    if (inFault)
        QVERIFY(s.w.ctl<ElidedLabel>("lblWatch")->text().contains(QStringLiteral("pH (6)")));

    // The cycle after the module recovers delivers its value again.
    QCOMPARE(sim.command(QStringLiteral("fault 6 none")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("value 6 2700")), QStringLiteral("ok"));
    cycle(poller);
    QCOMPARE(s.text("lblmV"), QStringLiteral("2700"));
    QVERIFY(!mv->stale());
    QVERIFY(!s.w.monitor.model().moduleFault(Module::Ph));
    // The last late reply may still cost the next module its exchange.
    if (!othersGoOn)
        cycle(poller);
    QCOMPARE(s.w.ctl<ElidedLabel>("lblWatch")->text(), AppTexts::UnattendedMode);
    QVERIFY(s.boxes().isEmpty());

    // The Line window's counts saw it: valid replies and the bad ones.
    const ModuleStatistics &ph = s.w.monitor.lineStatistics().module(Module::Ph);
    QVERIFY(ph.valid >= 2);
    if (fault == QLatin1String("stray"))
        QVERIFY(ph.lateBytes > 0);
    else
        QVERIFY(ph.noReply + ph.badTotal() >= quint64(MonitorModel::FreshCycles + 1));
}

void TestUnattended::oneThermistorCostsTheOthersNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("silent") << "silent";
    QTest::newRow("short") << "short";
    QTest::newRow("no number") << "nonumber";
}

// Thermistor 1 fails while it feeds the pH temperature: the other two go
// on, and neither the temperature nor a pH computed at it counts as fresh
// once the thermistor's value is old.
void TestUnattended::oneThermistorCostsTheOthersNothing()
{
    QFETCH(QString, fault);
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    UnattendedStation s;
    s.w.monitor.timer(MonitorTimer::Read).stop();
    Poller &poller = s.w.monitor.poller();
    MonitorModel &model = s.w.monitor.model();
    for (int i = 0; i < 3; ++i)
        cycle(poller);
    QVERIFY(s.allFresh());

    QCOMPARE(sim.command(QStringLiteral("fault 1 ") + fault), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("value 2 19")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("value 3 22")), QStringLiteral("ok"));
    for (int i = 0; i <= MonitorModel::FreshCycles; ++i)
        cycle(poller);
    QCOMPARE(s.text("lblTherm2"), QStringLiteral("19"));
    QCOMPARE(s.text("lblTherm3"), QStringLiteral("22"));
    QVERIFY(model.fresh(Quantity::Therm2) && model.fresh(Quantity::Therm3));
    QVERIFY(!model.fresh(Quantity::Therm1));
    QVERIFY(!model.fresh(Quantity::PhTemp));
    QVERIFY(model.fresh(Quantity::PhMillivolts));
    // The next pH is computed at the stale temperature.
    cycle(poller);
    QVERIFY(!model.fresh(Quantity::Ph));
    QVERIFY(s.w.ctl<ReadoutLabel>("lblTemp")->stale());
    QVERIFY(s.boxes().isEmpty());

    // With the temperature taken from thermistor 2 instead, all is fresh
    // again two cycles on: the temperature, then the pH computed at it.
    QTest::mouseClick(s.w.ctl<QRadioButton>("optTherm_1"), Qt::LeftButton);
    QCOMPARE(model.thermistor(), 1);
    cycle(poller);
    QVERIFY(model.fresh(Quantity::PhTemp));
    cycle(poller);
    QVERIFY(model.fresh(Quantity::Ph));
}

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
