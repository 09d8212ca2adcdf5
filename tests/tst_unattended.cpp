// SPDX-License-Identifier: GPL-3.0-or-later
// The program left alone over the module simulator: failures that never hold
// the watch, values that grow old rather than lie, and a line that comes back
// by itself after an unplug, at the same path or under another name.
#include "core/apptexts.h"
#include "csvline.h"
#include "link/linesettings.h"
#include "link/linewatcher.h"
#include "core/notices.h"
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
#include "ui/common/elidedlabel.h"
#include "ui/calibration/frmcalkolmira.h"
#include "ui/logging/frmlogkolmira.h"
#include "ui/line/linewindow.h"
#include "ui/widgets/readoutlabel.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"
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
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr const char *Channels[] = {"cwbFlow", "cwbPh", "cwbTherm"};

// The program watching unattended over the simulator, every channel on.
// The read timer is the program's own unless the test stops it to run the
// cycles itself.
struct Station
{
    explicit Station(PortLister ports = {})
        : w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater, WindowFixture::RealPort,
            std::move(ports))
    {
        w.monitor.setUnattendedForRun();
        w.monitor.start();
        for (const char *name : Channels)
            w.ctl<TwoStateButton>(name)->setValue(true);
    }
    QString text(const char *readout) const { return w.ctl<QLabel>(readout)->text(); }
    bool allOn() const
    {
        for (const char *name : Channels) {
            if (!w.ctl<TwoStateButton>(name)->value())
                return false;
        }
        return true;
    }
    // Every polled quantity given by the modules within the last cycles.
    bool allFresh()
    {
        for (const QuantitySpec &q : Quantities) {
            if (!w.monitor.model().fresh(q.quantity))
                return false;
        }
        return true;
    }
    QStringList boxes() const { return w.dialogs.messageTexts(); }
    WindowFixture w;
};

// The notices of the line among those raised.
int lineNotices(const QList<Notice> &notices)
{
    int n = 0;
    for (const Notice &notice : notices)
        n += notice.source == NoticeSource::Line ? 1 : 0;
    return n;
}

// Logging at one row a second into path, set up as an operator does.
void startLogging(WindowFixture &w, const QString &path)
{
    w.dialogs.fileAnswers = {path};
    w.ctl<QAction>("mnuLogSetup")->trigger();
    FrmLogKolmira *setup = topLevel<FrmLogKolmira>();
    QVERIFY(setup);
    QTest::mouseClick(control<QRadioButton>(*setup, "optDatafile_1"), Qt::LeftButton);
    QTest::mouseClick(control<QRadioButton>(*setup, "optAppend_1"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(*setup, "cmdSelect"), Qt::LeftButton);
    control<QComboBox>(*setup, "cmbInterval")->setCurrentIndex(6); // "1" second
    QTest::mouseClick(control<QPushButton>(*setup, "cmdExit"), Qt::LeftButton);
}

// The rows of a log file, each as its nine items.
QList<QStringList> logRows(const QString &path)
{
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 12; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r'))
            continue; // after the last line end
        line.chop(1);
        if (const auto fields = parseCsvLine(QString::fromUtf8(line));
            fields && fields->size() == 9)
            rows.append(*fields);
    }
    return rows;
}

bool allValuesEmpty(const QStringList &row)
{
    for (qsizetype i = 1; i < row.size(); ++i) {
        if (!row[i].isEmpty())
            return false;
    }
    return true;
}

} // namespace

class TestUnattended : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and texts as written here
    void transientFaultHoldsNothing_data();
    void transientFaultHoldsNothing();
    void oneThermistorCostsTheOthersNothing_data();
    void oneThermistorCostsTheOthersNothing();
    void unplugAndReplugAtTheSamePath();
    void replugUnderAnotherName_data();
    void replugUnderAnotherName();
    void replugWhileCalibrationReadsWereOn();
    void calibrationWindowOpensWithoutABox();
    void calibrationWindowKeepsTheLineItSwitched();
    void lineGoneBehindTheCalibrationWindowComesBack();
    void deviceAwayAtStartIsWaitedFor();
    void modeSwitchesAtTheNextCycle();
    void plantIsToldTheModeAndNothingStale();
    void lineWindowShowsWhatTheLineDid();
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
    QTest::newRow("short") << "short" << false << true << true;
    QTest::newRow("no number") << "nonumber" << false << true << true;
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
    Station s;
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
    QCOMPARE(s.w.monitor.model().moduleFault(NoticeSource::PhModule), inFault);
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
    QVERIFY(!s.w.monitor.model().moduleFault(NoticeSource::PhModule));
    // The last late reply may still cost the next module its exchange.
    if (!othersGoOn)
        cycle(poller);
    QCOMPARE(s.w.ctl<ElidedLabel>("lblWatch")->text(), AppTexts::UnattendedMode);
    QVERIFY(s.boxes().isEmpty());

    // The Line window's counts saw it: valid replies and the bad ones.
    const ModuleStatistics &ph = s.w.monitor.lineStatistics().module(NoticeSource::PhModule);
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
    Station s;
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

void TestUnattended::unplugAndReplugAtTheSamePath()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    Station s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tank.log"));
    startLogging(s.w, path);
    QTRY_VERIFY_WITH_TIMEOUT(logRows(path).size() >= 2, RealTimeMarginMs);

    QList<Notice> notices;
    QObject::connect(&s.w.monitor.notices(), &Notices::raised,
                     [&notices](const Notice &n) { notices.append(n); });
    QSignalSpy lost(&s.w.monitor.lineWatcher(), &LineWatcher::lost);
    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::Lost, RealTimeMarginMs);
    // The outage itself: ten seconds with nobody at the screen. Meanwhile the
    // thermistor changes, so a value logged from before it is told apart.
    QCOMPARE(sim.command(QStringLiteral("value 1 30")), QStringLiteral("ok"));
    QTest::qWait(10000);
    QVERIFY2(s.boxes().isEmpty(), qPrintable(s.boxes().join(u'\n')));
    QVERIFY(s.allOn());
    QVERIFY(!s.allFresh());
    QVERIFY(s.w.ctl<ReadoutLabel>("lblTherm1")->stale());
    QVERIFY(s.w.ctl<Slide>("CWSlideTherm1")->stale());
    QVERIFY(s.w.ctl<ElidedLabel>("lblWatch")->text().contains(QStringLiteral("line lost")));

    QCOMPARE(sim.command(QStringLiteral("replug")), QStringLiteral("ok"));
    // Polling resumes with no operator action.
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("30"), RealTimeMarginMs);
    QTRY_VERIFY_WITH_TIMEOUT(s.allFresh(), RealTimeMarginMs);
    QVERIFY(s.allOn());
    QVERIFY(s.boxes().isEmpty());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lineNotices(notices), 1);
    // One notice of the line, whatever the exchange the device went under
    // made of its module.
    const auto lineNotice = std::find_if(notices.cbegin(), notices.cend(), [](const Notice &n) {
        return n.source == NoticeSource::Line;
    });
    QVERIFY(lineNotice != notices.cend());
    QCOMPARE(lineNotice->text, AppTexts::lineLost(s.w.monitor.comm().deviceName()));
    QCOMPARE(s.w.monitor.lineStatistics().reconnects(), 1);

    const auto freshRows = [&path] {
        const QList<QStringList> rows = logRows(path);
        return !rows.isEmpty() && rows.last().at(1) == QLatin1String("30") ? 1 : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(freshRows() == 1, RealTimeMarginMs);
    s.w.ctl<QAction>("mnuStop")->trigger();

    // Rows of the old value, then rows of empty items for the outage, then
    // the new value: nothing old was logged once it had grown stale.
    const QList<QStringList> rows = logRows(path);
    int empty = 0;
    bool outageBegun = false;
    for (const QStringList &row : rows) {
        if (allValuesEmpty(row)) {
            ++empty;
            outageBegun = true;
            continue;
        }
        if (outageBegun)
            QVERIFY2(row.at(1) != QLatin1String("25"), qPrintable(row.join(u',')));
    }
    // Ten seconds away, less the two cycles a value stays fresh.
    QVERIFY2(empty >= 5, qPrintable(QString::number(empty)));
    QCOMPARE(rows.last().at(1), QStringLiteral("30"));
}

void TestUnattended::replugUnderAnotherName_data()
{
    QTest::addColumn<bool>("elsewhere");       // back at another path
    QTest::addColumn<QString>("serialNumber"); // of the adapter that comes back
    QTest::addColumn<bool>("reopened");

    QTest::newRow("the same adapter under another name") << true << "QEV0042" << true;
    QTest::newRow("the same adapter at its name") << false << "QEV0042" << true;
    QTest::newRow("another adapter under another name") << true << "QEV0043" << false;
    // The name went to another instrument's adapter: not our line.
    QTest::newRow("another adapter at the old name") << false << "QEV0043" << false;
}

void TestUnattended::replugUnderAnotherName()
{
    QFETCH(bool, elsewhere);
    QFETCH(QString, serialNumber);
    QFETCH(bool, reopened);

    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    // A pty has no USB identity: the port list gives it one, as the system
    // would for an adapter, at whatever name it has now.
    struct Listed
    {
        QString device;
        QString serial = QStringLiteral("QEV0042");
    };
    auto listed = std::make_shared<Listed>();
    listed->device = sim.linkPath();
    PortLister ports = [listed] {
        return QList<SerialPortEntry>{{listed->device, QStringLiteral("USB-Serial Controller"),
                                       QString(), std::nullopt, listed->serial, 0x0403, 0x6001}};
    };
    Station s(ports);
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);

    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::Lost, RealTimeMarginMs);
    const QString back = elsewhere ? sim.otherPath(QStringLiteral("ttyUSB7")) : sim.linkPath();
    listed->device = back;
    listed->serial = serialNumber;
    QCOMPARE(sim.command(QStringLiteral("value 1 31")), QStringLiteral("ok"));
    QCOMPARE(
        sim.command(elsewhere ? QStringLiteral("replug-as ") + back : QStringLiteral("replug")),
        QStringLiteral("ok"));
    QCOMPARE(QFileInfo::exists(sim.linkPath()), !elsewhere);

    if (reopened) {
        QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("31"), RealTimeMarginMs);
        QCOMPARE(s.w.monitor.comm().deviceName(), back);
        QCOMPARE(s.w.monitor.link().state(), LineState::Open);
    } else {
        // Looked at a few times over, and left alone: it is not our adapter.
        QTest::qWait(int(4 * LineWatcher::LookEvery.count()));
        QCOMPARE(s.w.monitor.link().state(), LineState::Lost);
        QVERIFY(s.w.monitor.lineWatcher().looking());
        QCOMPARE(s.text("lblTherm1"), QStringLiteral("25"));
    }
    QVERIFY(s.allOn());
    QVERIFY(s.boxes().isEmpty());
}

void TestUnattended::replugWhileCalibrationReadsWereOn()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    QCOMPARE(sim.command(QStringLiteral("value c 2577.7")), QStringLiteral("ok"));
    Station s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);

    s.w.ctl<QAction>("mnuPhCal")->trigger();
    QPointer<frmCalKolmira> cal = topLevel<frmCalKolmira>();
    QVERIFY(cal);
    QTest::mouseClick(control<TwoStateButton>(*cal, "CWcal_enable"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.comm().settings(), LineConstants::CalibrationSettings,
                              RealTimeMarginMs);
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblmV"), QStringLiteral("2577.7"), RealTimeMarginMs);

    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    // The operator at the calibration window is told there, and the reads
    // go off as after any failed calibration read, the window with them.
    QTRY_VERIFY_WITH_TIMEOUT(s.boxes().contains(AppTexts::PhCalFail), RealTimeMarginMs);
    QTRY_VERIFY_WITH_TIMEOUT(cal.isNull(), RealTimeMarginMs);

    QCOMPARE(sim.command(QStringLiteral("value 1 32")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("replug")), QStringLiteral("ok"));
    // Back at the normal line, polling as before.
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("32"), RealTimeMarginMs);
    QCOMPARE(s.w.monitor.comm().settings(), LineConstants::NormalSettings);
    QVERIFY(s.allOn());
    // No box of the watch: the failures of the polled modules were recorded.
    for (const QString &box : s.boxes())
        QVERIFY2(box != AppTexts::PhFail && box != AppTexts::FlowFail &&
                     !box.startsWith(QStringLiteral("NO VALID RETURN FROM THERM")),
                 qPrintable(box));
}

// With every channel on, as the demo starts, the calibration window takes the
// line from the polling; unattended, what that cuts short is recorded, never
// a box, and the channels stay on.
void TestUnattended::calibrationWindowOpensWithoutABox()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    QCOMPARE(sim.command(QStringLiteral("value c 1234.5")), QStringLiteral("ok"));
    Station s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);

    s.w.ctl<QAction>("mnuPhCal")->trigger();
    QPointer<frmCalKolmira> cal = topLevel<frmCalKolmira>();
    QVERIFY(cal);
    QTest::mouseClick(control<TwoStateButton>(*cal, "CWcal_enable"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.comm().settings(), LineConstants::CalibrationSettings,
                              RealTimeMarginMs);
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblmV"), QStringLiteral("1234.5"), RealTimeMarginMs);
    QVERIFY2(s.boxes().isEmpty(), qPrintable(s.boxes().join(u'\n')));
    QVERIFY(s.allOn());
    cal->close();
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.comm().settings(), LineConstants::NormalSettings,
                              RealTimeMarginMs);
    QVERIFY2(s.boxes().isEmpty(), qPrintable(s.boxes().join(u'\n')));
    QVERIFY(s.allOn());
}

// The device comes back while the calibration window has the line closed at
// its own settings: the line is the window's until it gives it back.
void TestUnattended::calibrationWindowKeepsTheLineItSwitched()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    Station s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);
    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::Lost, RealTimeMarginMs);

    s.w.ctl<QAction>("mnuPhCal")->trigger();
    QPointer<frmCalKolmira> cal = topLevel<frmCalKolmira>();
    QVERIFY(cal);
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::SwitchingSpeed,
                              RealTimeMarginMs);
    QCOMPARE(sim.command(QStringLiteral("value 1 33")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("replug")), QStringLiteral("ok"));
    QTest::qWait(int(4 * LineWatcher::LookEvery.count()));
    QVERIFY(!s.w.monitor.comm().isOpen());
    QCOMPARE(s.w.monitor.link().state(), LineState::SwitchingSpeed);

    // Closed, the window gives the line back at the normal settings.
    cal->close();
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("33"), RealTimeMarginMs);
    QCOMPARE(s.w.monitor.comm().settings(), LineConstants::NormalSettings);
    QVERIFY(s.allOn());
}

// The device goes while the calibration window has the line closed: giving
// it back cannot open it, which the window's operator is told; the line is
// then looked for as after any loss.
void TestUnattended::lineGoneBehindTheCalibrationWindowComesBack()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    Station s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);
    s.w.ctl<QAction>("mnuPhCal")->trigger();
    QPointer<frmCalKolmira> cal = topLevel<frmCalKolmira>();
    QVERIFY(cal);
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::SwitchingSpeed,
                              RealTimeMarginMs);
    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    cal->close();
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::Closed, RealTimeMarginMs);
    QCOMPARE(s.boxes().size(), 1); // the window's, for the line it could not give back

    QCOMPARE(sim.command(QStringLiteral("value 1 34")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("replug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("34"), RealTimeMarginMs);
    QCOMPARE(s.w.monitor.comm().settings(), LineConstants::NormalSettings);
    QCOMPARE(s.boxes().size(), 1);
    QVERIFY(s.allOn());
}

void TestUnattended::deviceAwayAtStartIsWaitedFor()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    Station s;
    QVERIFY(!s.w.monitor.comm().isOpen());
    QVERIFY(s.w.monitor.lineWatcher().looking());

    QCOMPARE(sim.command(QStringLiteral("replug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);
    QVERIFY(s.allOn());
    QVERIFY2(s.boxes().isEmpty(), qPrintable(s.boxes().join(u'\n')));
}

void TestUnattended::modeSwitchesAtTheNextCycle()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartNow,
                    WindowFixture::RealPort};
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
    QVERIFY(Settings().value(SettingKeys::Unattended).toBool());
    QCOMPARE(sim.command(QStringLiteral("value 1 26")), QStringLiteral("ok"));
    cycle(poller);
    QCOMPARE(model.mode(), WatchMode::Unattended);
    QVERIFY(!watch->isHidden());
    QCOMPARE(watch->text(), AppTexts::UnattendedMode);
    QCOMPARE(w.ctl<QLabel>("lblTherm1")->text(), QStringLiteral("26"));
    QCOMPARE(w.ctl<QLabel>("lblmV")->text(), QStringLiteral("2800"));

    QCOMPARE(sim.command(QStringLiteral("fault 6 silent")), QStringLiteral("ok"));
    cycle(poller);
    QVERIFY(w.dialogs.messages.isEmpty());
    QVERIFY(w.ctl<TwoStateButton>("cwbPh")->value());
    QVERIFY(model.moduleFault(NoticeSource::PhModule));

    // Back to attended: the operator answers for the modules again.
    w.ctl<QAction>("mnuUnattended")->trigger();
    QVERIFY(!Settings().value(SettingKeys::Unattended).toBool());
    QCOMPARE(sim.command(QStringLiteral("value 1 27")), QStringLiteral("ok"));
    cycle(poller);
    QCOMPARE(model.mode(), WatchMode::Attended);
    QVERIFY(!model.moduleFault(NoticeSource::PhModule));
    QCOMPARE(w.dialogs.messageTexts(), QStringList{AppTexts::PhFail});
    QVERIFY(!w.ctl<TwoStateButton>("cwbPh")->value());
    QCOMPARE(w.ctl<QLabel>("lblTherm1")->text(), QStringLiteral("27"));
    QVERIFY(watch->isHidden());
}

void TestUnattended::plantIsToldTheModeAndNothingStale()
{
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber plant;
    QVERIFY(plant.subscribe(broker.port(), {QStringLiteral("qev/tank9/#")}));
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    Station s;
    QTemporaryDir queue;
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = QStringLiteral("tank9");
    o.queueFolder = queue.filePath(QStringLiteral("queue"));
    s.w.monitor.startPublishing(o, true);

    const QString mode = QStringLiteral("qev/tank9/mode");
    QTRY_COMPARE_WITH_TIMEOUT(plant.last(mode).value_or(QByteArray()), QByteArray("unattended"),
                              RealTimeMarginMs);
    QTRY_VERIFY_WITH_TIMEOUT(plant.last(QStringLiteral("qev/tank9/line")).has_value(),
                             RealTimeMarginMs);
    const QJsonObject line =
        QJsonDocument::fromJson(*plant.last(QStringLiteral("qev/tank9/line"))).object();
    QVERIFY(line.value(QStringLiteral("modules")).toObject().contains(QStringLiteral("ph")));

    // The pH module falls silent: once its values are stale, the cycles'
    // states leave them out and their topics get nothing new.
    QTRY_VERIFY_WITH_TIMEOUT(plant.count(QStringLiteral("qev/tank9/ph")) > 0, RealTimeMarginMs);
    QCOMPARE(sim.command(QStringLiteral("fault 6 silent")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!s.w.monitor.model().fresh(Quantity::Ph), RealTimeMarginMs);
    plant.clear();
    const QString state = QStringLiteral("qev/tank9/state");
    QTRY_VERIFY_WITH_TIMEOUT(plant.count(state) >= 2, RealTimeMarginMs);
    for (const QByteArray &payload : plant.payloads(state)) {
        const QJsonObject cycle = QJsonDocument::fromJson(payload).object();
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

void TestUnattended::lineWindowShowsWhatTheLineDid()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    Station s;
    s.w.monitor.timer(MonitorTimer::Read).stop();
    Poller &poller = s.w.monitor.poller();
    QCOMPARE(sim.command(QStringLiteral("fault 6 question")), QStringLiteral("ok"));
    cycle(poller);
    cycle(poller);

    s.w.ctl<QAction>("mnuLine")->trigger();
    QPointer<LineWindow> line = topLevel<LineWindow>();
    QVERIFY(line);
    line->redraw();
    auto *modules = control<QTableWidget>(*line, "tblModules");
    const auto cell = [modules](int row, const QString &column) {
        for (int c = 0; c < modules->columnCount(); ++c) {
            if (modules->horizontalHeaderItem(c)->text() == column)
                return modules->item(row, c)->text();
        }
        return QStringLiteral("no column ") + column;
    };
    // Rows in the order flow, pH, the thermistors, the calibration module.
    QCOMPARE(modules->rowCount(), 6);
    QCOMPARE(cell(1, QStringLiteral("Module")), QStringLiteral("pH (6)"));
    QCOMPARE(cell(1, QStringLiteral("refused (?)")), QStringLiteral("2"));
    QCOMPARE(cell(1, QStringLiteral("Valid")), QStringLiteral("0"));
    QCOMPARE(cell(1, QStringLiteral("Now")), QStringLiteral("in fault"));
    QCOMPARE(cell(0, QStringLiteral("Now")), QString());
    QCOMPARE(cell(0, QStringLiteral("Valid")), QStringLiteral("2"));
    QVERIFY(!cell(0, QStringLiteral("Last good reply")).isEmpty());
    QVERIFY(cell(1, QStringLiteral("Last good reply")).isEmpty());

    // The newest exchange first, its reply bytes escaped.
    auto *traffic = control<QTableWidget>(*line, "tblTraffic");
    QCOMPARE(traffic->rowCount(), 10);
    QCOMPARE(traffic->item(0, 1)->text(), QStringLiteral("Thermistor 3 (3)"));
    QCOMPARE(traffic->item(0, 2)->text(), QStringLiteral("$3RD\\r"));
    QCOMPARE(traffic->item(0, 3)->text(), QStringLiteral("*+00021.25\\r"));
    QCOMPARE(traffic->item(3, 3)->text(), QStringLiteral("?6\\r"));
    QCOMPARE(traffic->item(3, 4)->text(), QStringLiteral("refused (?)"));

    QTest::mouseClick(control<QPushButton>(*line, "cmdReset"), Qt::LeftButton);
    QCOMPARE(cell(1, QStringLiteral("refused (?)")), QStringLiteral("0"));
    QCOMPARE(traffic->rowCount(), 0);
    QVERIFY(s.boxes().isEmpty());
    line->close();
}

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
