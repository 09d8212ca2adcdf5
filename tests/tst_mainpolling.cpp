// SPDX-License-Identifier: GPL-3.0-or-later
// The polling cycle as the operator sees it in the main window, over a scripted
// port: read-outs, channels switched off, peak marks, and boxes that hold it.
#include "measure/polling.h"
#include "syncwait.h"
#include "testlocale.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QTest>

#include <QTimer>
#include <optional>

namespace {
// A box held open for 300 ms in a real nested event loop, the read timer's
// ticks arriving meanwhile (Qt does not re-deliver a timer whose handler is
// still running, so another timer delivers them). Counts the ticks; returns
// the commands sent while the box was open.
int keepBoxOpen(WindowFixture &f, int &ticks)
{
    const auto before = f.comm.commands().size();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        QMetaObject::invokeMethod((&f.monitor.timer(MonitorTimer::Read)), "timeout",
                                  Qt::DirectConnection);
    });
    ticker.start(20);
    QEventLoop box;
    QTimer::singleShot(300, &box, &QEventLoop::quit);
    box.exec();
    return static_cast<int>(f.comm.commands().size() - before);
}
} // namespace

class TestMainPolling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void init();
    void cleanup();
    void closedPortCycleSwitchesChannelsOff();
    void readoutsShowAcceptedValues();
    void noCycleStartsWhileMessageIsOpen();
    void switchOffIsNoPeakReading();
    void totaliserResetRestartsFlowPeaks();
    void commPortBoxHoldsThePolling_data();
    void commPortBoxHoldsThePolling();

private:
    std::unique_ptr<WindowFixture> m_f;
};

void TestMainPolling::init()
{
    m_f = std::make_unique<WindowFixture>(QStringLiteral(PROGRAM_FOLDER));
}

void TestMainPolling::cleanup()
{
    m_f.reset();
}

void TestMainPolling::closedPortCycleSwitchesChannelsOff()
{
    m_f->comm.close();
    m_f->ctl<TwoStateButton>("cwbFlow")->setValue(true);
    m_f->ctl<TwoStateButton>("cwbPh")->setValue(true);
    m_f->ctl<TwoStateButton>("cwbTherm")->setValue(true);
    cycle(m_f->monitor.poller());
    QCOMPARE(m_f->dialogs.messages.size(), 10);
    QVERIFY(!m_f->ctl<TwoStateButton>("cwbFlow")->value());
    QVERIFY(!m_f->ctl<TwoStateButton>("cwbPh")->value());
    QVERIFY(!m_f->ctl<TwoStateButton>("cwbTherm")->value());
    QCOMPARE(m_f->ctl<TwoStateButton>("cwbFlow")->text(), QStringLiteral("Start"));
    for (QLabel *l :
         {m_f->ctl<QLabel>("lblHz"), m_f->ctl<QLabel>("lblLitersPerMin"),
          m_f->ctl<QLabel>("liters"), m_f->ctl<QLabel>("lblmV"), m_f->ctl<QLabel>("lblTemp"),
          m_f->ctl<QLabel>("lblpH"), m_f->ctl<QLabel>("lblTherm1"), m_f->ctl<QLabel>("lblTherm2"),
          m_f->ctl<QLabel>("lblTherm3")})
        QCOMPARE(l->text(), QString());
}

void TestMainPolling::readoutsShowAcceptedValues()
{
    m_f->comm.setResponder([](const QByteArray &c) -> QByteArray {
        switch (c.at(1)) {
        case '5':
            return "*+01000.00\r";
        case '6':
            return "*+02800.00\r";
        default:
            return "*+000" + QByteArray(1, c.at(1)) + "8.25\r";
        }
    });
    m_f->ctl<TwoStateButton>("cwbFlow")->setValue(true);
    m_f->ctl<TwoStateButton>("cwbPh")->setValue(true);
    m_f->ctl<TwoStateButton>("cwbTherm")->setValue(true);
    cycle(m_f->monitor.poller());
    QCOMPARE(m_f->ctl<QLabel>("lblHz")->text(), QStringLiteral("1000"));
    QCOMPARE(m_f->ctl<QLabel>("lblLitersPerMin")->text(), QStringLiteral("8.7"));
    QCOMPARE(m_f->ctl<QLabel>("liters")->text(), QStringLiteral("0.14"));
    QCOMPARE(m_f->ctl<Slide>("CWSlideFlow")->value(), 8.7);
    QCOMPARE(m_f->ctl<Slide>("CWSlideLiters")->value(), 0.14);
    QCOMPARE(m_f->ctl<QLabel>("lblmV")->text(), QStringLiteral("2800"));
    QCOMPARE(m_f->ctl<QLabel>("lblpH")->text(), QStringLiteral("7.9029"));
    QCOMPARE(m_f->ctl<QLabel>("lblTherm1")->text(), QStringLiteral("18.25"));
    QCOMPARE(m_f->ctl<QLabel>("lblTherm3")->text(), QStringLiteral("38.25"));
    QCOMPARE(m_f->ctl<Slide>("CWSlideTherm2")->value(), 28.25);

    // Switched off and on again: blank until the next accepted reading.
    m_f->ctl<TwoStateButton>("cwbFlow")->setValue(false);
    m_f->ctl<TwoStateButton>("cwbFlow")->setValue(true);
    QCOMPARE(m_f->ctl<QLabel>("lblHz")->text(), QString());
    cycle(m_f->monitor.poller());
    QCOMPARE(m_f->ctl<QLabel>("liters")->text(), QStringLiteral("0.29"));
}

void TestMainPolling::noCycleStartsWhileMessageIsOpen()
{
    // The flow module is silent: its message box stays open for a while, with
    // a real nested event loop in which timers keep firing. Qt does not
    // re-deliver a timer whose handler is still running, so other timers
    // deliver the read timer's ticks here, as any handler could.
    int ticksWhileOpen = 0;
    int commandsWhileOpen = -1;
    m_f->dialogs.onMessage = [&](const QString &) {
        commandsWhileOpen = keepBoxOpen(*m_f, ticksWhileOpen);
    };
    m_f->ctl<TwoStateButton>("cwbFlow")->setValue(true);
    m_f->ctl<TwoStateButton>("cwbTherm")->setValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(commandsWhileOpen >= 0, 5000);
    QVERIFY(ticksWhileOpen >= 3);
    QCOMPARE(commandsWhileOpen, 0);
    // The cycle then goes on where it was: the thermistors, one box each.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->dialogs.messages.size(), 4, 5000);
    QCOMPARE(m_f->dialogs.messageTexts().first(),
             QStringLiteral("NO VALID RETURN FROM FLOW MODULE"));
    QVERIFY(!m_f->ctl<TwoStateButton>("cwbFlow")->value());
    QCOMPARE(m_f->comm.commands(), (QList<QByteArray>{"$5RD\r", "$1RD\r", "$2RD\r", "$3RD\r"}));
}

void TestMainPolling::switchOffIsNoPeakReading()
{
    m_f->comm.answerEvery("00020.00");
    auto *therm = m_f->ctl<TwoStateButton>("cwbTherm");
    auto *flow = m_f->ctl<TwoStateButton>("cwbFlow");
    therm->setValue(true);
    flow->setValue(true);
    cycle(m_f->monitor.poller());
    const char *names[] = {"CWSlideTherm1", "CWSlideTherm2", "CWSlideTherm3", "CWSlideFlow",
                           "CWSlideLiters"};
    QMap<QString, QPair<double, double>> marks;
    for (const char *name : names) {
        const PeakHold *p = m_f->ctl<Slide>(name)->peakHold();
        QVERIFY2(!p->isEmpty(), name);
        marks[QString::fromLatin1(name)] = {p->minimum(), p->maximum()};
    }
    for (bool on : {false, true}) {
        therm->setValue(on);
        flow->setValue(on);
    }
    for (const char *name : names) {
        Slide *s = m_f->ctl<Slide>(name);
        QCOMPARE(s->value(), 0.0); // the switch-off cleared the bar without marking it
        QCOMPARE((QPair<double, double>{s->peakHold()->minimum(), s->peakHold()->maximum()}),
                 marks[QString::fromLatin1(name)]);
    }
    QCOMPARE(m_f->ctl<Slide>("CWSlideTherm1")->peakHold()->minimum(), 20.0);
}

void TestMainPolling::totaliserResetRestartsFlowPeaks()
{
    m_f->comm.answerEvery("01000.00");
    m_f->ctl<TwoStateButton>("cwbFlow")->setValue(true);
    m_f->ctl<TwoStateButton>("cwbTherm")->setValue(true);
    cycle(m_f->monitor.poller());
    QTest::mouseClick(m_f->ctl<TwoStateButton>("CWButton3"), Qt::LeftButton);
    QVERIFY(m_f->ctl<Slide>("CWSlideFlow")->peakHold()->isEmpty());
    QVERIFY(m_f->ctl<Slide>("CWSlideLiters")->peakHold()->isEmpty());
    // The thermistors' marks belong to their own Reset.
    QVERIFY(!m_f->ctl<Slide>("CWSlideTherm1")->peakHold()->isEmpty());
}

void TestMainPolling::commPortBoxHoldsThePolling_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("openAfter");
    QTest::newRow("a port chosen") << std::optional<QString>(QStringLiteral("1")) << true;
    QTest::newRow("cancelled") << std::optional<QString>() << false;
}

void TestMainPolling::commPortBoxHoldsThePolling()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, openAfter);
    m_f->comm.answerEvery("00020.00");
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm"})
        m_f->ctl<TwoStateButton>(name)->setValue(true);

    // The box stays open a while in a real nested event loop, with the read
    // timer's ticks arriving as they would.
    int ticksWhileOpen = 0;
    int commandsWhileOpen = -1;
    m_f->dialogs.inputAnswers = {answer};
    m_f->dialogs.onInput = [&](const QString &) {
        commandsWhileOpen = keepBoxOpen(*m_f, ticksWhileOpen);
    };
    m_f->ctl<QAction>("mnuComPort")->trigger();
    QVERIFY(ticksWhileOpen >= 3);
    QCOMPARE(commandsWhileOpen, 0);
    QVERIFY(m_f->dialogs.messages.isEmpty());
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm"})
        QVERIFY2(m_f->ctl<TwoStateButton>(name)->value(), name);

    // Afterwards polling goes on with whatever port is open, and a closed one
    // is met and reported as ever.
    QCOMPARE(m_f->comm.isOpen(), openAfter);
    cycle(m_f->monitor.poller());
    if (openAfter) {
        QVERIFY(m_f->dialogs.messages.isEmpty());
        QCOMPARE(m_f->ctl<QLabel>("lblTherm1")->text(), QStringLiteral("20"));
    } else {
        QVERIFY(m_f->dialogs.messageTexts().contains(QStringLiteral("Port Not open")));
        QVERIFY(!m_f->ctl<TwoStateButton>("cwbFlow")->value());
    }
}

QTEST_MAIN(TestMainPolling)
#include "tst_mainpolling.moc"
