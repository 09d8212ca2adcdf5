// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window's sequences over a scripted port: what the port, the
// read timer and the main window's switches go through, and the calibration
// read's outcomes.
#include "calwindowfixture.h"
#include "fakeserialcomm.h"
#include "linkrig.h"
#include "syncwait.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "ui/widgets/twostatebutton.h"

#include <QEventLoop>
#include <QTimer>

namespace {

using Fixture = CalWindowFixture<FakeSerialComm>;

// The one command a calibration read sends. Tests answer it selectively and compare the port's
// command list with it.
const QByteArray CalCommand = "$1RD\r";

// Starts as the program does: the port open at the normal line, the pH
// channel on, plotting on.
void startUp(Fixture &f)
{
    QVERIFY(f.comm.open().ok());
    f.rec.PhOn = SwitchOn;
    // Messages go into the same list as the changes of the main window's switches. A single
    // comparison then checks not only what happened but also in which order.
    f.dialogs.onMessage = [&f](const QString &text) { f.calDisplay.log << text; };
}

void switchReads(Fixture &f, bool on)
{
    TwoStateButton *button = f.child<TwoStateButton>("CWcal_enable");
    QVERIFY(button);
    // The switch must stand opposite to the wanted state, because the click below only toggles it
    // and would otherwise do the reverse.
    QCOMPARE(button->value(), !on);
    QTest::mouseClick(button, Qt::LeftButton);
    if (f.win) // gone only after the events are processed
        QCOMPARE(button->value(), on);
}

// Calibration reads are off and the line is back: the end of every way out.
void verifyLineGivenBack(Fixture &f)
{
    // The line is back only if the port is open again and at its normal settings; opening the
    // calibration window had closed it and changed them.
    QVERIFY(f.comm.isOpen());
    QCOMPARE(f.comm.settings(), LineConstants::NormalSettings);
    QVERIFY(f.calDisplay.phSwitchEnabled);
    // Holds only where reads had been requested: plotting is then switched off on the way out.
    // Closing a window whose reads were never on leaves plotting on, so that test cannot use this
    // helper.
    QVERIFY(!f.calDisplay.plotOn);
    QVERIFY(f.gone());
}

} // namespace

class TestCalWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void init() { m_settings = std::make_unique<TempSettings>(); }
    void cleanup() { m_settings.reset(); }
    void creation();
    void loadTakesThePortToTheCalibrationLine();
    void switchOnReadsAtTheCalibrationLine();
    void valueReadShowsCalibrationReadouts();
    void waysOutGiveTheLineBack_data();
    void waysOutGiveTheLineBack();
    void emptyFieldRetriesOneIntervalLater_data();
    void emptyFieldRetriesOneIntervalLater();
    void closeWithReadsOffGivesTheLineBack();
    void switchOnWhenThePortWillNotOpen();
    void noSecondReadDuringTheMessage();
    void switchShowsAReadsRequestWaitingForTheLine();
    void requestWaitingForTheLineCanBeWithdrawn();

private:
    std::unique_ptr<TempSettings> m_settings;
};

void TestCalWindow::creation()
{
    Fixture f;
    frmCalKolmira *w = f.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("pH Calibration"));
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w->isModal());
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    TwoStateButton *button = f.child<TwoStateButton>("CWcal_enable");
    QVERIFY(button);
    QVERIFY(!button->value());
    QCOMPARE(button->text(), QStringLiteral("Enable"));
    QTimer *timer = &f.tmrCal();
    QVERIFY(timer);
    // Opening the window prepares the timer but does not start it; reads begin only with the
    // switch, one second apart.
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isActive());
    auto *save = f.child<QAbstractButton>("Command1");
    QVERIFY(save);
    QCOMPARE(save->text(), QStringLiteral("Save"));
    // The other tests find these widgets by the same object names. The name is passed as the
    // message, so a failure tells which one is missing.
    for (const char *name :
         {"Frame1", "txtOffset", "txtSlope", "txtSerialNum", "txtCalTemp", "DTPicker1"})
        QVERIFY2(f.child<QWidget>(name), name);
}

void TestCalWindow::loadTakesThePortToTheCalibrationLine()
{
    Fixture f;
    startUp(f);
    f.open();
    // Opening the window closes the port and sets the calibration parameters, but leaves opening
    // it to the switch. Until then no command is sent and the main window's switches are not
    // touched.
    QVERIFY(!f.comm.isOpen());
    QCOMPARE(f.comm.settings(), LineConstants::CalibrationSettings);
    QVERIFY(f.comm.commands().isEmpty());
    QVERIFY(f.calDisplay.log.isEmpty());
}

void TestCalWindow::switchOnReadsAtTheCalibrationLine()
{
    Fixture f;
    startUp(f);
    f.open();
    switchReads(f, true);
    QVERIFY(f.comm.isOpen());
    QCOMPARE(f.comm.settings(), LineConstants::CalibrationSettings);
    QVERIFY(f.tmrCal().isActive());
    // The main window's pH switch is locked while calibration reads hold the line, and nothing
    // else is changed: plotting goes off only on the way out.
    QCOMPARE(f.calDisplay.log, QStringList{QStringLiteral("cwbPh disabled")});
    QCOMPARE(f.rec.PhOn, SwitchOn); // the pH channel stays on
    QCOMPARE(f.child<TwoStateButton>("CWcal_enable")->text(), QStringLiteral("Disable"));
}

void TestCalWindow::valueReadShowsCalibrationReadouts()
{
    Fixture f;
    startUp(f);
    // Any other command gets an empty reply, so the read-outs below can fill only if the right
    // command was sent.
    f.comm.setResponder([](const QByteArray &c) {
        return c == CalCommand ? QByteArray("*+02680.00\r") : QByteArray();
    });
    f.open();
    switchReads(f, true);
    // Waits, since the first read comes with a timer tick one interval after the switch, not with
    // the click.
    QTRY_COMPARE(f.display.readouts.value(Readout::mV), QStringLiteral("2680"));
    // 7 + (2.68 - 2.5777) / (0.000198416 * 4.5427 * (14 + 273.15))
    QCOMPARE(f.display.readouts.value(Readout::pH), QStringLiteral("7.3953"));
    QCOMPARE(f.display.readouts.value(Readout::Temp), QStringLiteral("14"));
    // The module answers in millivolts and the record keeps volts: 2680 / 1000 = 2.68.
    QCOMPARE(f.rec.PhVolts, 2.68);
    QVERIFY(f.tmrCal().isActive());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestCalWindow::waysOutGiveTheLineBack_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("log");
    // The order an uneventful end must produce: the pH switch is locked at the start, then
    // released, and plotting goes off last.
    const QStringList plain{"cwbPh disabled", "cwbPh enabled", "cwPlot off"};
    QTest::newRow("switched off") << "switch" << plain;
    QTest::newRow("window closed") << "close" << plain;
    // The message has to appear before the pH switch is released, so it is told while the
    // calibration still holds the line. No reply and a reply with the wrong first character must
    // end in the same way.
    QTest::newRow("no valid reply")
        << "silent"
        << QStringList{"cwbPh disabled", "NO VALID RETURN FROM pH CAL MODULE", "cwbPh enabled",
                       "cwPlot off"};
    QTest::newRow("reply not begun by *")
        << "question"
        << QStringList{"cwbPh disabled", "NO VALID RETURN FROM pH CAL MODULE", "cwbPh enabled",
                       "cwPlot off"};
}

void TestCalWindow::waysOutGiveTheLineBack()
{
    QFETCH(QString, way);
    QFETCH(QStringList, log);
    Fixture f;
    startUp(f);
    f.comm.setResponder([way](const QByteArray &) {
        return way == u"question" ? QByteArray("?+02680.00\r") : QByteArray();
    });
    f.open();
    switchReads(f, true);
    // The timer goes away with the window. A QPointer turns null at that moment, where a plain
    // pointer would be left dangling for the check below.
    const QPointer<QTimer> timer = &f.tmrCal();
    // The first two ways act at once. The other two need no action: the first read fails by
    // itself, after one interval of a second plus the wait for a reply.
    if (way == u"switch")
        switchReads(f, false);
    else if (way == u"close")
        QVERIFY(f.win->close());
    else
        QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 3000);
    // Still there until the closing window is deleted.
    if (timer)
        QVERIFY(!timer->isActive());
    // Compared as a whole list, so an extra message or a second unlocking fails as well.
    QCOMPARE(f.calDisplay.log, log);
    verifyLineGivenBack(f);
    QCOMPARE(f.rec.PhOn, SwitchOn);
}

void TestCalWindow::emptyFieldRetriesOneIntervalLater_data()
{
    // These replies begin with the expected star but carry no usable number. Unlike silence or a
    // "?", they must not end the reads or raise a message; the next tick simply tries again.
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty field") << QByteArray("*+\r");
    QTest::newRow("star alone") << QByteArray("*\r");
    QTest::newRow("field no number") << QByteArray("*+0#2.xx\r");
}

void TestCalWindow::emptyFieldRetriesOneIntervalLater()
{
    QFETCH(QByteArray, reply);
    Fixture f;
    startUp(f);
    f.comm.setResponder([reply](const QByteArray &) { return reply; });
    f.open();
    switchReads(f, true);
    QTimer *timer = &f.tmrCal();
    // The first command arrives after one interval. The timer must then be found running again,
    // and a second command must follow without any action from outside.
    QTRY_COMPARE_WITH_TIMEOUT(f.comm.commands().size(), 1, 3000);
    QTRY_VERIFY(timer->isActive()); // once the reply wait is over
    QTRY_COMPARE_WITH_TIMEOUT(f.comm.commands().size(), 2, 3000);
    QCOMPARE(f.comm.commands(), (QList<QByteArray>{CalCommand, CalCommand}));
    // No read-out is filled by such a reply, not even with zero or an empty text.
    QVERIFY(f.display.readouts.isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(!f.win.isNull());
}

void TestCalWindow::closeWithReadsOffGivesTheLineBack()
{
    Fixture f;
    startUp(f);
    f.open();
    // With the switch never pressed, closing alone has to reopen the port, which opening the
    // window had closed, and restore its normal settings.
    QVERIFY(f.win->close());
    QVERIFY(f.gone());
    QVERIFY(f.comm.isOpen());
    QCOMPARE(f.comm.settings(), LineConstants::NormalSettings);
    // Nothing was read at 9600: plotting and the pH switch are left alone.
    QVERIFY(f.calDisplay.log.isEmpty());
    QVERIFY(f.calDisplay.plotOn);
}

void TestCalWindow::switchOnWhenThePortWillNotOpen()
{
    Fixture f;
    startUp(f);
    f.open();
    // Set only now, because startUp() needs the port to open normally.
    f.comm.setOpenResult({CommError::NoSuchDevice, {}});
    TwoStateButton *button = f.child<TwoStateButton>("CWcal_enable");
    // The switch stands as the operator pressed it while the refusal is shown.
    bool onWhileTold = false;
    // Replaces the handler from startUp(), so it has to write the log itself. It runs while the
    // message is being shown and captures how the switch stands at that moment.
    f.dialogs.onMessage = [&](const QString &text) {
        onWhileTold = button->value();
        f.calDisplay.log << text;
    };
    // Clicked directly, since switchReads() expects the switch to stay on afterwards, while here
    // it has to fall back to off.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(onWhileTold);
    QVERIFY(!button->value());
    // Told once: the normal line meets the same refusal, which is not told again.
    QCOMPARE(f.calDisplay.log, (QStringList{AppTexts::InvalidPort, "cwbPh enabled", "cwPlot off"}));
    QVERIFY(!f.tmrCal().isActive());
    // The settings return to normal although the port stays closed. That is why
    // verifyLineGivenBack(), which demands an open port, is not used here.
    QVERIFY(!f.comm.isOpen());
    QCOMPARE(f.comm.settings(), LineConstants::NormalSettings);
    QVERIFY(f.gone());
}

void TestCalWindow::noSecondReadDuringTheMessage()
{
    Fixture f;
    startUp(f);
    f.open();
    // The box stays open for more than two read intervals, with events running.
    int ticksWhileOpen = -1;
    // No responder is set, so the first read gets no valid answer and brings up the message. The
    // nested event loop stands in for an open dialog: timers keep firing for 2.5 seconds, and the
    // commands sent in that time are counted.
    f.dialogs.onMessage = [&f, &ticksWhileOpen](const QString &) {
        const qsizetype before = f.comm.commands().size();
        QEventLoop loop;
        QTimer::singleShot(2500, &loop, &QEventLoop::quit);
        loop.exec();
        ticksWhileOpen = int(f.comm.commands().size() - before);
    };
    switchReads(f, true);
    // The counter starts at -1 and becomes 0 or more only when the message has closed. The limit
    // leaves room for one interval, the reply wait and the 2.5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ticksWhileOpen >= 0, 6000);
    // A timer still running at one-second intervals would have had two ticks in that time.
    QCOMPARE(ticksWhileOpen, 0);
    QCOMPARE(f.comm.commands().size(), 1);
    QCOMPARE(f.dialogs.messageTexts(), QStringList{AppTexts::PhCalFail});
    verifyLineGivenBack(f);
}

void TestCalWindow::switchShowsAReadsRequestWaitingForTheLine()
{
    Fixture f;
    startUp(f);
    f.open();
    std::optional<LineLease> held; // an exchange of the polling, say
    // The lease keeps the line occupied until the optional is reset, so a request made meanwhile
    // has to queue.
    sync(takeLease(f.link, held));
    TwoStateButton *button = f.child<TwoStateButton>("CWcal_enable");
    QTest::mouseClick(button, Qt::LeftButton);
    // Asked for, not yet granted: the switch says so, and nothing is read.
    QVERIFY(button->value());
    QCOMPARE(button->toolTip(), AppTexts::CalReadsWaiting);
    QCOMPARE(f.session.readsState(), ReadsState::Starting);
    // The port is opened only once the line has been granted, so the exchange that holds it is not
    // disturbed.
    QVERIFY(!f.comm.isOpen());
    QVERIFY(!f.tmrCal().isActive());

    // Giving the lease back lets the waiting request through. The grant is handled as events run,
    // hence the wait on the state in the next line.
    held.reset();
    QTRY_COMPARE(f.session.readsState(), ReadsState::On);
    QVERIFY(button->value());
    QVERIFY(button->toolTip().isEmpty());
    QVERIFY(f.comm.isOpen());
    QCOMPARE(f.comm.settings(), LineConstants::CalibrationSettings);
    QVERIFY(f.tmrCal().isActive());
}

void TestCalWindow::requestWaitingForTheLineCanBeWithdrawn()
{
    // On and off while the line was taken: the reads never run behind a
    // switch that shows "Enable".
    Fixture f;
    startUp(f);
    f.open();
    std::optional<LineLease> held;
    sync(takeLease(f.link, held));
    TwoStateButton *button = f.child<TwoStateButton>("CWcal_enable");
    QTest::mouseClick(button, Qt::LeftButton);
    // The second click comes while the first request is still queued. The state goes straight from
    // starting to ending, and the queue holds one entry, not two.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!button->value());
    QCOMPARE(f.session.readsState(), ReadsState::Ending);
    QCOMPARE(f.link.waiting(), std::size_t{1}); // the switch-off alone

    held.reset();
    QTRY_COMPARE(f.session.readsState(), ReadsState::Off);
    QVERIFY(!f.tmrCal().isActive());
    // No command at all was sent: the withdrawn request did not get as far as a single read when
    // the line became free.
    QVERIFY(f.comm.commands().isEmpty());
    // The way out is the full one even without a read: the port is open at the normal settings,
    // plotting is off and the window is gone.
    verifyLineGivenBack(f);
    QTest::qWait(1200); // longer than a read interval: still nothing read
    QVERIFY(f.comm.commands().isEmpty());
    QCOMPARE(f.comm.settings(), LineConstants::NormalSettings);
}

QTEST_MAIN(TestCalWindow)
#include "tst_calwindow.moc"
