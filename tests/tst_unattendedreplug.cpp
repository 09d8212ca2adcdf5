// SPDX-License-Identifier: GPL-3.0-or-later
// The program left alone over the module simulator: a line that comes back by
// itself after an unplug, at the same path or under another name, behind the
// calibration window too, and a device away at the start waited for.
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
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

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

// Opens the calibration window and switches its reads on: true once the
// line is at the calibration settings and the electrode's millivolts show.
bool calibrationReadsOn(UnattendedStation &s, QPointer<frmCalKolmira> &cal, const QString &mv)
{
    s.w.ctl<QAction>("mnuPhCal")->trigger();
    cal = topLevel<frmCalKolmira>();
    if (!cal)
        return false;
    QTest::mouseClick(control<TwoStateButton>(*cal, "CWcal_enable"), Qt::LeftButton);
    return QTest::qWaitFor(
        [&] {
            return s.w.monitor.comm().settings() == LineConstants::CalibrationSettings &&
                   s.text("lblmV") == mv;
        },
        RealTimeMarginMs);
}

} // namespace

class TestUnattendedReplug : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and texts as written here
    void unplugAndReplugAtTheSamePath();
    void replugUnderAnotherName_data();
    void replugUnderAnotherName();
    void replugWhileCalibrationReadsWereOn();
    void calibrationWindowOpensWithoutABox();
    void calibrationWindowKeepsTheLineItSwitched();
    void lineGoneBehindTheCalibrationWindowComesBack();
    void deviceAwayAtStartIsWaitedFor();
};

void TestUnattendedReplug::unplugAndReplugAtTheSamePath()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    UnattendedStation s;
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

void TestUnattendedReplug::replugUnderAnotherName_data()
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

void TestUnattendedReplug::replugUnderAnotherName()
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
    UnattendedStation s(ports);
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

void TestUnattendedReplug::replugWhileCalibrationReadsWereOn()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    QCOMPARE(sim.command(QStringLiteral("value c 2577.7")), QStringLiteral("ok"));
    UnattendedStation s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);

    QPointer<frmCalKolmira> cal;
    QVERIFY(calibrationReadsOn(s, cal, QStringLiteral("2577.7")));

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
void TestUnattendedReplug::calibrationWindowOpensWithoutABox()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    QCOMPARE(sim.command(QStringLiteral("value c 1234.5")), QStringLiteral("ok"));
    UnattendedStation s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);

    QPointer<frmCalKolmira> cal;
    QVERIFY(calibrationReadsOn(s, cal, QStringLiteral("1234.5")));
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
void TestUnattendedReplug::calibrationWindowKeepsTheLineItSwitched()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    UnattendedStation s;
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
void TestUnattendedReplug::lineGoneBehindTheCalibrationWindowComesBack()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    UnattendedStation s;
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

void TestUnattendedReplug::deviceAwayAtStartIsWaitedFor()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    UnattendedStation s;
    QVERIFY(!s.w.monitor.comm().isOpen());
    QVERIFY(s.w.monitor.lineWatcher().looking());

    QCOMPARE(sim.command(QStringLiteral("replug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);
    QVERIFY(s.allOn());
    QVERIFY2(s.boxes().isEmpty(), qPrintable(s.boxes().join(u'\n')));
}

QTEST_MAIN(TestUnattendedReplug)
#include "tst_unattendedreplug.moc"
