// SPDX-License-Identifier: GPL-3.0-or-later
// The main window polling the module simulator through the real port.
#include "link/serialcomm.h"
#include "measure/polling.h"
#include "modsimprocess.h"
#include "realtime.h"
#include "syncwait.h"
#include "testlocale.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QLabel>
#include <QTest>

class TestMainModsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void readoutsFollowTheModules();
    void unpluggedLineSwitchesChannelsOff();
};

void TestMainModsim::readoutsFollowTheModules()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());

    WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartNow,
                    WindowFixture::RealPort};
    w.ctl<TwoStateButton>("cwbFlow")->setValue(true);
    w.ctl<TwoStateButton>("cwbPh")->setValue(true);
    w.ctl<TwoStateButton>("cwbTherm")->setValue(true);

    // Real ticks of the read timer; thermistor 3 is the last read of a cycle.
    QTRY_COMPARE_WITH_TIMEOUT(w.ctl<QLabel>("lblTherm3")->text(), QStringLiteral("21.25"),
                              RealTimeMarginMs);
    QCOMPARE(w.ctl<QLabel>("liters")->text(), QStringLiteral("0.14"));
    QCOMPARE(w.ctl<QLabel>("lblHz")->text(), QStringLiteral("1000"));
    QCOMPARE(w.ctl<QLabel>("lblLitersPerMin")->text(), QStringLiteral("8.7"));
    QCOMPARE(w.ctl<QLabel>("lblmV")->text(), QStringLiteral("2800"));
    QCOMPARE(w.ctl<QLabel>("lblpH")->text(), QStringLiteral("7.9029"));
    QCOMPARE(w.ctl<QLabel>("lblTherm1")->text(), QStringLiteral("25"));
    QCOMPARE(w.ctl<QLabel>("lblTherm2")->text(), QStringLiteral("18.5"));
    QTRY_COMPARE_WITH_TIMEOUT(w.ctl<QLabel>("liters")->text(), QStringLiteral("0.29"),
                              RealTimeMarginMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.ctl<QLabel>("lblpH")->text(), QStringLiteral("7.8272"),
                              RealTimeMarginMs);
    QCOMPARE(w.ctl<Slide>("CWSlideTherm3")->value(), 21.25);
    QVERIFY(w.dialogs.messages.isEmpty());
}

void TestMainModsim::unpluggedLineSwitchesChannelsOff()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartNow,
                    WindowFixture::RealPort};
    w.ctl<TwoStateButton>("cwbFlow")->setValue(true);
    w.ctl<TwoStateButton>("cwbPh")->setValue(true);
    cycle(w.monitor.poller());
    QVERIFY(w.dialogs.messages.isEmpty());

    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    cycle(w.monitor.poller());
    QVERIFY(!w.monitor.comm().isOpen());
    QVERIFY(!w.monitor.comm().lastError().isEmpty()); // why it closed
    QVERIFY(!w.ctl<TwoStateButton>("cwbFlow")->value());
    QVERIFY(!w.ctl<TwoStateButton>("cwbPh")->value());
    QVERIFY(w.dialogs.messageTexts().contains(QStringLiteral("NO VALID RETURN FROM pH MODULE")));
}

QTEST_MAIN(TestMainModsim)
#include "tst_mainmodsim.moc"
