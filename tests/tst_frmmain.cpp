// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: controls, start-up state, knob linkage, reset, exit, the
// stored calibration at start-up, and what logging and the calibration menu
// show (the polling cycle in the window is in tst_mainpolling).
#include "calibration/coefficientstore.h"
#include "logging/logger.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/polling.h"
#include "settings/settings.h"
#include "syncwait.h"
#include "testlocale.h"
#include "ui/calibration/frmcalkolmira.h"
#include "ui/common/statuspanel.h"
#include "ui/logging/loggingcommands.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <optional>

// Drives the real main window from a WindowFixture and checks what an operator would see and what
// the program keeps behind it. QtTest calls init before a test function, or before each of its
// data rows, and cleanup after it, so no knob position, record value or message carries over. The
// tests reach widgets by object name, act on them with keys, clicks, menu actions or setValue,
// then read the measurement record, the status panels, the logger and the messages gathered by the
// scripted dialogs. The two tests of stored files replace the shared fixture with one that starts
// later, because the files must be in place before monitor.start().
class TestFrmMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void init();
    void cleanup();
    void everyControlByName_data();
    void everyControlByName();
    void stateAfterStartUp();
    void thermistorKnobLinkage();
    void tankScaleKnob();
    void thermistorResetOnBothChanges();
    void exitAndClose();
    void missingPicturesLeaveText();
    void optThermSelectsThermistor();
    void storedCalibrationHoldsFromStartUp();
    void settingsFileOfBytesIsToldOnce();
    void calibrationMenuBringsOpenWindowForward();
    void loggingShowsInTheRealWindow();

private:
    // Set between init and cleanup, but null in the tests that reset it to build their own
    // fixture; those may use only their local f.
    std::unique_ptr<WindowFixture> m_f;
};

void TestFrmMain::init()
{
    // The folder is a compile-time definition and is where the window finds its pictures;
    // missingPicturesLeaveText passes an empty one and gets text alone.
    m_f = std::make_unique<WindowFixture>(QStringLiteral(PROGRAM_FOLDER));
}

// Runs after a failed test too. Without the reset, the assignment in init would build the next
// fixture while the previous one was still alive, since make_unique finishes before the old
// pointer is released. Resetting a pointer that a test has already emptied does nothing.
void TestFrmMain::cleanup()
{
    m_f.reset();
}

void TestFrmMain::everyControlByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // Object name and expected class. The names are what ctl and findChild look up throughout
    // these tests, so a renamed control has to change here and in the tests that use it.
    const QList<QPair<const char *, const char *>> controls = {
        {"Frame3", "QGroupBox"},
        {"Frame6", "QGroupBox"},
        {"Frame7", "QGroupBox"},
        {"Frame9", "QGroupBox"},
        {"Frame1", "QGroupBox"},
        {"Frame2", "QGroupBox"},
        {"Frame5", "QGroupBox"},
        {"Frame4", "QGroupBox"},
        {"Frame8", "QGroupBox"},
        {"Frame10", "QGroupBox"},
        {"Frame11", "QGroupBox"},
        {"Frame12", "QGroupBox"},
        {"lblHz", "QLabel"},
        {"lblLitersPerMin", "QLabel"},
        {"liters", "QLabel"},
        {"lblmV", "QLabel"},
        {"lblTemp", "QLabel"},
        {"lblpH", "QLabel"},
        {"lblTherm1", "QLabel"},
        {"lblTherm2", "QLabel"},
        {"lblTherm3", "QLabel"},
        {"CWSlideFlow", "Slide"},
        {"CWSlideLiters", "Slide"},
        {"CWSlideTherm1", "Slide"},
        {"CWSlideTherm2", "Slide"},
        {"CWSlideTherm3", "Slide"},
        {"CWKnobflow", "Knob"},
        {"CWtherMax", "Knob"},
        {"CWtherMin", "Knob"},
        {"cwbFlow", "TwoStateButton"},
        {"CWButton3", "TwoStateButton"},
        {"cwbPh", "TwoStateButton"},
        {"cwPlot", "TwoStateButton"},
        {"cwbTherm", "TwoStateButton"},
        {"cwbReset", "TwoStateButton"},
        {"optTherm_0", "QRadioButton"},
        {"optTherm_1", "QRadioButton"},
        {"optTherm_2", "QRadioButton"},
        {"CWGraph1", "Graph"},
        {"CWpHmax", "Knob"},
        {"CWpHmin", "Knob"},
        {"Command1", "QPushButton"},
        {"GraphMode", "Selector"},
        {"tmrPlot", "QTimer"},
        {"tmrRd", "QTimer"},
        {"tmrLogger", "QTimer"},
        {"StatusBar1", "QStatusBar"},
        {"mnuFile", "QMenu"},
        {"mnuExit", "QAction"},
        {"mnuLog", "QMenu"},
        {"mnuLogSetup", "QAction"},
        {"mnuStop", "QAction"},
        {"mnuCal", "QMenu"},
        {"mnuPhCal", "QAction"},
        {"mnuComPort", "QAction"},
    };
    // The object name doubles as the row name, so a failure names the control, and one control can
    // be run alone from the command line.
    for (const auto &[name, cls] : controls)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls);
}

void TestFrmMain::everyControlByName()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QObject *found = m_f->win.findChild<QObject *>(name);
    // The search goes through all descendants of the window first; the monitor is asked only for
    // what the window does not hold.
    if (!found)
        found = m_f->monitor.findChild<QObject *>(name); // the program's timers
    QVERIFY2(found, qPrintable(name));
    // inherits compares class names along the meta-object chain, so a subclass passes as well, and
    // the table can name classes whose headers are not included here.
    QVERIFY(found->inherits(className.toLatin1().constData()));
}

void TestFrmMain::stateAfterStartUp()
{
    QCOMPARE(m_f->win.windowTitle(), QStringLiteral("Kolmira QEV GUI  Ver. 1.1"));
    QVERIFY(m_f->comm.isOpen());
    QCOMPARE(m_f->comm.settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(m_f->rec.PhOffset, 2.5777);
    QCOMPARE(m_f->rec.PhSlope, 4.5427);
    // ThermSelect counts from 1 while the radio buttons count from 0, so 1 here belongs with
    // optTherm_0 being checked further down.
    QCOMPARE(m_f->rec.ThermSelect, qint16(1));
    QVERIFY(!isOn(m_f->rec.FlowOn) && !isOn(m_f->rec.PhOn) && !isOn(m_f->rec.ThermOn));

    for (const char *name : {"lblHz", "lblLitersPerMin", "liters", "lblmV", "lblTemp", "lblpH",
                             "lblTherm1", "lblTherm2", "lblTherm3"})
        QCOMPARE(m_f->win.findChild<QLabel *>(name)->text(), QStringLiteral("000"));
    for (int p = 1; p <= 3; ++p)
        QCOMPARE(m_f->panel(p)->text(), QString());
    QCOMPARE(m_f->panel(4)->text(), QStringLiteral("Not Logging"));
    QVERIFY(m_f->panel(4)->hasPicture());

    QCOMPARE(m_f->ctl<Knob>("CWtherMax")->value(), 25.0);
    QCOMPARE(m_f->ctl<Knob>("CWtherMin")->value(), 5.0);
    // The three thermistor slides share one scale taken from the two knobs: 5 from CWtherMin and
    // 25 from CWtherMax.
    for (Slide *s : {m_f->ctl<Slide>("CWSlideTherm1"), m_f->ctl<Slide>("CWSlideTherm2"),
                     m_f->ctl<Slide>("CWSlideTherm3")}) {
        QCOMPARE(s->minimum(), 5.0);
        QCOMPARE(s->maximum(), 25.0);
    }
    // The tank-scale knob is not applied at start.
    QCOMPARE(m_f->ctl<Knob>("CWKnobflow")->value(), 25.0);
    // The knob stands at 25 while the slide still ends at 2; only a change of the knob carries its
    // value over, as tankScaleKnob shows.
    QCOMPARE(m_f->ctl<Slide>("CWSlideLiters")->maximum(), 2.0);

    QVERIFY(!m_f->ctl<QAction>("mnuStop")->isEnabled());
    QVERIFY(m_f->ctl<QAction>("mnuLogSetup")->isEnabled());
    QVERIFY(m_f->ctl<QRadioButton>("optTherm_0")->isChecked());
    // The read timer already ticks once a second with every channel off, whereas the logger's
    // timer waits until logging is started.
    QVERIFY((&m_f->monitor.timer(MonitorTimer::Read))->isActive());
    QCOMPARE((&m_f->monitor.timer(MonitorTimer::Read))->interval(), 1000);
    QVERIFY(!m_f->monitor.logger().tmrLogger()->isActive());
    QCOMPARE(m_f->ctl<TwoStateButton>("cwbFlow")->text(), QStringLiteral("Start"));
    QCOMPARE(m_f->ctl<TwoStateButton>("cwbPh")->text(), QStringLiteral("Enable QEV"));
    QCOMPARE(m_f->ctl<TwoStateButton>("cwPlot")->text(), QStringLiteral("Plot"));
    QVERIFY(m_f->dialogs.messages.isEmpty());
}

void TestFrmMain::thermistorKnobLinkage()
{
    // A value set by code must reach the slides just as one turned by key does; the End key is
    // tried further down.
    m_f->ctl<Knob>("CWtherMin")->setValue(20);
    for (Slide *s : {m_f->ctl<Slide>("CWSlideTherm1"), m_f->ctl<Slide>("CWSlideTherm2"),
                     m_f->ctl<Slide>("CWSlideTherm3")}) {
        QCOMPARE(s->minimum(), 20.0);
        QCOMPARE(s->maximum(), 25.0);
    }
    m_f->ctl<Knob>("CWtherMax")->setFocus();
    QTest::keyClick(m_f->ctl<Knob>("CWtherMax"), Qt::Key_End); // the operator turns it to 30
    QCOMPARE(m_f->ctl<Slide>("CWSlideTherm2")->maximum(), 30.0);
    // The maximum is now below the minimum: 20 to 10. Both ends are passed on as they stand,
    // neither swapped nor limited, so the slides have to cope with a reversed scale.
    m_f->ctl<Knob>("CWtherMax")->setValue(10);
    for (Slide *s : {m_f->ctl<Slide>("CWSlideTherm1"), m_f->ctl<Slide>("CWSlideTherm2"),
                     m_f->ctl<Slide>("CWSlideTherm3")}) {
        QCOMPARE(s->minimum(), 20.0);
        QCOMPARE(s->maximum(), 10.0);
    }
    // The slides keep drawing with a maximum below their minimum.
    QVERIFY(!m_f->ctl<QGroupBox>("Frame7")->grab().isNull());
}

void TestFrmMain::tankScaleKnob()
{
    // One key step adds 1, taking the knob from 25 to 26, and the slide's maximum jumps from its
    // initial 2 straight to 26.
    QTest::keyClick(m_f->ctl<Knob>("CWKnobflow"), Qt::Key_Up);
    QCOMPARE(m_f->ctl<Slide>("CWSlideLiters")->maximum(), 26.0);
    QCOMPARE(m_f->ctl<Slide>("CWSlideLiters")->minimum(), 0.0);
}

void TestFrmMain::thermistorResetOnBothChanges()
{
    // The reset button is a two-state one, so the first click turns it to true and the second back
    // to false. Each change has to clear the peaks, or every other click would do nothing.
    for (bool state : {true, false}) {
        for (Slide *s : {m_f->ctl<Slide>("CWSlideTherm1"), m_f->ctl<Slide>("CWSlideTherm2"),
                         m_f->ctl<Slide>("CWSlideTherm3")}) {
            s->setValue(12);
            s->setValue(18);
            // Makes sure there is something to clear; without this the check after the click would
            // pass even if the reset did nothing.
            QVERIFY(!s->peakHold()->isEmpty());
        }
        QTest::mouseClick(m_f->ctl<TwoStateButton>("cwbReset"), Qt::LeftButton);
        QCOMPARE(m_f->ctl<TwoStateButton>("cwbReset")->value(), state);
        QCOMPARE(m_f->ctl<TwoStateButton>("cwbReset")->text(), QStringLiteral("Reset"));
        for (Slide *s : {m_f->ctl<Slide>("CWSlideTherm1"), m_f->ctl<Slide>("CWSlideTherm2"),
                         m_f->ctl<Slide>("CWSlideTherm3")})
            QVERIFY(s->peakHold()->isEmpty());
    }
}

void TestFrmMain::exitAndClose()
{
    QSignalSpy spy(&m_f->monitor, &Monitor::exitRequested);
    m_f->ctl<QAction>("mnuExit")->trigger();
    // Exit only asks for the end through a signal, so the window is still there to be closed
    // below. The spy keeps counting, which is why the close brings the total to 2.
    QCOMPARE(spy.size(), 1);
    m_f->win.close();
    QCOMPARE(spy.size(), 2);
}

void TestFrmMain::missingPicturesLeaveText()
{
    // Declared ahead of the fixture so that the folder outlives the window using it.
    QTemporaryDir empty;
    WindowFixture f(empty.path());
    QCOMPARE(f.panel(4)->text(), QStringLiteral("Not Logging"));
    QVERIFY(!f.panel(4)->hasPicture());
}

void TestFrmMain::optThermSelectsThermistor()
{
    // Starts with a button other than optTherm_0, which is checked from the start and would change
    // nothing when clicked. The index plus one is stored: optTherm_2 gives 3 and optTherm_1 gives
    // 2.
    QTest::mouseClick(m_f->ctl<QRadioButton>("optTherm_2"), Qt::LeftButton);
    QCOMPARE(m_f->rec.ThermSelect, qint16(3));
    QTest::mouseClick(m_f->ctl<QRadioButton>("optTherm_1"), Qt::LeftButton);
    QCOMPARE(m_f->rec.ThermSelect, qint16(2));
}

void TestFrmMain::settingsFileOfBytesIsToldOnce()
{
    // Bytes where the settings file belongs: at start-up they are set aside,
    // the operator told once, and the program runs on the defaults.
    m_f.reset();
    // StartLater leaves monitor.start() to the test, which gives time to put the file in place
    // before it is read.
    WindowFixture f{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater};
    // Organization folder, then application name with .conf, is where QSettings keeps its native
    // file on Unix; the folder may not exist yet, hence mkpath.
    const QString path = f.settings.dir.filePath(Settings::Organization + u'/' +
                                                 Settings::Application + QStringLiteral(".conf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The readable lines come first and the unreadable bytes last. The zero byte is appended by
    // itself because a C string literal passed as a pointer would end at it.
    const QByteArray bytes = QByteArray("[Coefficients]\noffset=2.6\n") + '\0' + "\x7f\x80";
    QVERIFY(file.write(bytes) == bytes.size());
    // Closing flushes the buffer, so the program finds all the bytes on disk.
    file.close();
    f.monitor.start();
    QCOMPARE(f.rec.PhOffset, StartupPhOffset);
    // The wait runs the event loop, as the message need not be there when start() returns.
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(
        f.dialogs.messages.first().text.startsWith(
            QDir::toNativeSeparators(path) + QStringLiteral(" is not a settings file (binary)")),
        qPrintable(f.dialogs.messages.first().text));
    // Opening the settings again must find a usable store and leave nothing more to report, so the
    // message count stays at 1.
    QVERIFY(!Settings().value(SettingKeys::Unattended).toBool()); // read again
    QVERIFY(!Settings::takeSetAside());
    QCOMPARE(f.dialogs.messages.size(), 1);
}

void TestFrmMain::storedCalibrationHoldsFromStartUp()
{
    // A calibration saved in an earlier run; the window is never opened.
    m_f.reset();
    WindowFixture f{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater};
    {
        // The inner scope matters: QSettings writes pending values out at the latest when it is
        // destroyed, so they are stored before start() reads them.
        QSettings store(CalibrationStore::Organization, CalibrationStore::Application);
        store.beginGroup(CalibrationStore::Section);
        store.setValue(CalibrationStore::OffsetKey, QStringLiteral("2.6"));
        store.setValue(CalibrationStore::SlopeKey, QStringLiteral("4.4"));
        store.setValue(CalibrationStore::SerialNumberKey, QStringLiteral("SN-7"));
    }
    f.monitor.start();
    QCOMPARE(f.rec.PhOffset, 2.6);
    QCOMPARE(f.rec.PhSlope, 4.4);
    QCOMPARE(f.rec.SerialNumber, QStringLiteral("SN-7"));
    QCOMPARE(f.rec.ThermSelect, qint16(1));

    // The reply reads 2800, and phWith below uses 2.8 for PhVolts, a factor of 1000 between the
    // two.
    f.comm.answerEvery("02800.00");
    f.ctl<TwoStateButton>("cwbPh")->setValue(true);
    cycle(f.monitor.poller());
    // Expected values come from the same CalcPh the program has, so this proves which coefficients
    // were applied, not that the formula is right.
    const auto phWith = [](double offset, double slope) {
        MeasurementRecord r;
        r.PhVolts = 2.8;
        r.PhOffset = offset;
        r.PhSlope = slope;
        CalcPh(r);
        return r.PhValue;
    };
    QCOMPARE(f.rec.PhValue, phWith(2.6, 4.4));
    // Shows that the start-up coefficients would give a different pH, so the match above cannot be
    // a coincidence.
    QVERIFY(f.rec.PhValue != phWith(StartupPhOffset, StartupPhSlope));

    // The log header states the coefficients the rows are computed with.
    QTemporaryDir dir;
    f.monitor.logger().chooseFile(dir.filePath(QStringLiteral("start.log")));
    QVERIFY(LoggingCommands(f.monitor.logger(), f.dialogs).start(Logger::FileChoice::Overwrite, 6));
    // A new LoggingCommands object can stop what another started, because the running state lives
    // in the logger. Stopping comes before the file is read.
    LoggingCommands(f.monitor.logger(), f.dialogs).stop();
    QFile log(f.monitor.logger().fileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each line, hence the \r in the
    // expected text. value() yields an empty array past the end, so a header that is too short
    // fails the comparison instead of asserting.
    const QList<QByteArray> header = log.readAll().split('\n');
    QCOMPARE(header.value(4), QByteArray("\"Offset: 2.6\"\r"));
    QCOMPARE(header.value(5), QByteArray("\"Slope: 4.4\"\r"));
    QCOMPARE(header.value(6), QByteArray("\"Serial Number: SN-7\"\r"));
}

void TestFrmMain::loggingShowsInTheRealWindow()
{
    // A failed check returns from this lambda only: the test is marked failed, but its body
    // carries on to the next step.
    const auto shows = [this](bool logging) {
        QCOMPARE(m_f->panel(4)->text(),
                 logging ? QStringLiteral("Logging") : QStringLiteral("Not Logging"));
        const QImage light = m_f->panel(4)->picture().toImage();
        QVERIFY(!light.isNull());
        // The light is judged by its centre pixel, green while logging and red otherwise.
        // Comparing the two channels leaves the exact shade free.
        const QColor middle = light.pixelColor(light.width() / 2, light.height() / 2);
        QVERIFY2(logging ? middle.green() > middle.red() : middle.red() > middle.green(),
                 qPrintable(middle.name()));
        QCOMPARE(m_f->ctl<QAction>("mnuLogSetup")->isEnabled(), !logging);
        QCOMPARE(m_f->ctl<QAction>("mnuStop")->isEnabled(), logging);
    };
    QTemporaryDir dir;
    Logger &logger = m_f->monitor.logger();
    shows(false);
    logger.chooseFile(dir.filePath(QStringLiteral("shown.log")));
    QVERIFY(LoggingCommands(logger, m_f->dialogs).start(Logger::FileChoice::Overwrite, 7));
    shows(true);
    // Stops through the menu this time, so the action itself is tested as well as the display.
    m_f->ctl<QAction>("mnuStop")->trigger();
    shows(false);

    // A write that fails ends logging on the window too.
    QVERIFY(LoggingCommands(logger, m_f->dialogs).start(Logger::FileChoice::Append, 7));
    shows(true);
    // With the file gone the next row cannot be written; tick() is called directly so the test
    // need not wait for the logger's timer.
    QVERIFY(QFile::remove(logger.fileName()));
    logger.tick();
    QTRY_COMPARE(m_f->panel(4)->text(), QStringLiteral("Not Logging"));
    shows(false);
    // Only the failed write is told to the operator; the ordinary starts and the stop before it
    // brought no message.
    QCOMPARE(m_f->dialogs.messages.size(), 1);
}

void TestFrmMain::calibrationMenuBringsOpenWindowForward()
{
    auto *menu = m_f->ctl<QAction>("mnuPhCal");
    menu->trigger();
    frmCalKolmira *cal = topLevel<frmCalKolmira>();
    QVERIFY(cal);
    // The operator edits a field; a second "pH Calibration" must not reload it.
    auto *serial = cal->findChild<QLineEdit *>(QStringLiteral("txtSerialNum"));
    // The typed text marks this very window: a reload would overwrite it, and a second window
    // would show up in the count below. The pointer is read again after the second trigger, which
    // relies on the first window being kept.
    serial->setText(QStringLiteral("typed"));
    menu->trigger();
    QCOMPARE(topLevels<frmCalKolmira>().size(), 1);
    QCOMPARE(serial->text(), QStringLiteral("typed"));
}

// Supplies main() with the application object that widgets need. The moc file has to be included
// after it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
