// SPDX-License-Identifier: GPL-3.0-or-later
// The main window polling the module simulator through the real port.
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "measure/clock.h"
#include "measure/measurementrecord.h"
#include "modsimprocess.h"
#include "scripteddialogs.h"
#include "ui/frmmain.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

// The real window on the real port; the simulator must be running first.
struct RealWindow
{
    RealWindow() : link(comm, dialogs), win(rec, link, clock, QStringLiteral(PROGRAM_FOLDER))
    {
        win.show();
        win.load();
    }
    MeasurementRecord rec;
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    SerialLink link;
    SystemClock clock;
    frmMain win;
};

class TestMainModsim : public QObject
{
    Q_OBJECT

private slots:
    void readoutsFollowTheModules();
    void unpluggedLineSwitchesChannelsOff();
};

void TestMainModsim::readoutsFollowTheModules()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    for (const char *cmd :
         {"value 5 1000", "value 6 2800", "value 1 25", "value 2 18.5", "value 3 21.25"})
        QCOMPARE(sim.command(QString::fromLatin1(cmd)), QStringLiteral("ok"));

    RealWindow w;
    frmMain &win = w.win;
    win.cwbFlow->setValue(true);
    win.cwbPh->setValue(true);
    win.cwbTherm->setValue(true);

    // Real ticks of the read timer.
    QTRY_COMPARE_WITH_TIMEOUT(win.liters->text(), QStringLiteral("0.14"), 3000);
    QCOMPARE(win.lblHz->text(), QStringLiteral("1000"));
    QCOMPARE(win.lblLitersPerMin->text(), QStringLiteral("8.7"));
    QCOMPARE(win.lblmV->text(), QStringLiteral("2800"));
    QCOMPARE(win.lblpH->text(), QStringLiteral("7.9029"));
    QCOMPARE(win.lblTherm1->text(), QStringLiteral("25"));
    QCOMPARE(win.lblTherm2->text(), QStringLiteral("18.5"));
    QCOMPARE(win.lblTherm3->text(), QStringLiteral("21.25"));
    QTRY_COMPARE_WITH_TIMEOUT(win.liters->text(), QStringLiteral("0.29"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(win.lblpH->text(), QStringLiteral("7.8272"), 3000);
    QCOMPARE(win.CWSlideTherm3->value(), 21.25);
    QVERIFY(w.dialogs.messages.isEmpty());
}

void TestMainModsim::unpluggedLineSwitchesChannelsOff()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    RealWindow w;
    frmMain &win = w.win;
    win.cwbFlow->setValue(true);
    win.cwbPh->setValue(true);
    win.poller().PollCycle();
    QVERIFY(w.dialogs.messages.isEmpty());

    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    win.poller().PollCycle();
    QVERIFY(!w.comm.isOpen());
    QVERIFY(!win.cwbFlow->value());
    QVERIFY(!win.cwbPh->value());
    QVERIFY(w.dialogs.messageTexts().contains(QStringLiteral("NO VALID RETURN FROM pH MODULE")));
}

QTEST_MAIN(TestMainModsim)
#include "tst_mainmodsim.moc"
