// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration's record: the history's chain and its damage, the limits,
// expiry, the retained payload, the certificate, and Save through the real
// window over the simulator.
#include "app/calibrationrecords.h"
#include "boxnotices.h"
#include "calibration/calibrationexpiry.h"
#include "calibration/calibrationhistory.h"
#include "calibration/electrodelimits.h"
#include "calwindowfixture.h"
#include "controls.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "link/qtserialcomm.h"
#include "measure/textforms.h"
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/calibrationpayload.h"
#include "publish/publishoptions.h"
#include "realtime.h"
#include "settings/settings.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "tinydisk.h"
#include "ui/calibration/certificate.h"
#include "ui/calibration/historywindow.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include "alarms/alarmengine.h"
#include "settings/settings.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

const QLocale German(QLocale::German, QLocale::Germany);

CalibrationRecord sampleRecord(int n)
{
    CalibrationRecord r;
    r.time = QDateTime(QDate(2026, 12, 1 + n), QTime(9, 30), Qt::UTC);
    r.station = QStringLiteral("tank4");
    r.user = QStringLiteral("op%1").arg(n);
    r.electrode = QStringLiteral("SN-%1").arg(n % 2 ? 7 : 8);
    r.oldOffset = 2.5777;
    r.oldSlope = 4.5427;
    r.newOffset = 2.6 + n / 1000.0;
    r.newSlope = 4.4;
    r.calDate = QStringLiteral("2026-12-%1").arg(1 + n, 2, 10, QChar(u'0'));
    r.fromBuffers = true;
    r.points = {{QStringLiteral("7.00"), 7.0, 7.0, 2600, 25, QStringLiteral("thermistor 1"), 0.3},
                {QStringLiteral("4.01"), 4.01, 4.008, 1821.2, 25,
                 QStringLiteral("temperature field"), 0.25}};
    r.fitSlopePercent = 96.858;
    r.fitOffsetMv = 22.3;
    r.slopePercent = 96.858;
    r.offsetMv = 22.3 + n;
    r.electrodeOffsetMv = r.offsetMv / StartupPhSlope;
    r.verdict = Verdict::Pass;
    r.asFound = AsFoundCheck{QStringLiteral("7.00"), 7.0, 2600, 25, 7.083, 0.083};
    r.note = n == 2 ? QStringLiteral("Electrode cleaned, \"KCl\" refilled") : QString();
    r.intervalHours = 168;
    return r;
}

// A history of five records in a file of the test's.
QByteArray writeHistory(const QString &fileName, int records = 5)
{
    CalibrationHistory history(fileName);
    for (int i = 0; i < records; ++i) {
        CalibrationRecord r = sampleRecord(i);
        if (history.append(r))
            return {};
    }
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the last line end
    return lines;
}

QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + '\n';
    return out;
}

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString pdfText(const QString &pdf, QString *info = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (info) {
        QProcess i;
        i.start(QStringLiteral("pdfinfo"), {pdf});
        i.waitForFinished(30000);
        *info = QString::fromUtf8(i.readAllStandardOutput());
    }
    return text;
}

// Blanks as pdftotext lays them out, one between words.
QString squeezed(const QString &text)
{
    return text.simplified();
}

} // namespace

class TestCalHistory : public QObject
{
    Q_OBJECT

private slots:
    void chainShowsDamage_data();
    void chainShowsDamage();
    void saveAfterTornLineCutsItAndChainsOn();
    void recordReadsBackAsWritten();
    void verifyHistoryCommand_data();
    void verifyHistoryCommand();
    void limitsAtTheirBoundaries_data();
    void limitsAtTheirBoundaries();
    void limitsFromTheSettings_data();
    void limitsFromTheSettings();
    void applyBeyondFailNeedsANote();
    void dueText_data();
    void dueText();
    void expiryAcrossMidnightAndARestart();
    void payloadOfTheCalibrationInUse();
    void certificateHoldsTheRecordInTheOperatorsLocale_data();
    void certificateHoldsTheRecordInTheOperatorsLocale();
    void startupTellsABrokenChainOnceAndEditedSettings();
    void fullDiskSavesNothing();
    void historyWindowInGerman();
    void saveThroughTheWindowOverModsim();
    void programRecordsShowsDueAndPublishes();
    void lapsedCalibrationIsAnAlarm_data();
    void lapsedCalibrationIsAnAlarm();

private:
    QTemporaryDir m_dir;
};

void TestCalHistory::chainShowsDamage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state"); // ChainCheck::State
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("brokenRecord");
    QTest::addColumn<QString>("reason"); // a part of it

    const QByteArray whole = writeHistory(m_dir.filePath(QStringLiteral("source.jsonl")));
    QVERIFY(!whole.isEmpty());
    const QList<QByteArray> lines = linesOf(whole);
    QCOMPARE(lines.size(), 5);
    const auto edited = [&](int index, const QByteArray &from, const QByteArray &to) {
        QList<QByteArray> l = lines;
        l[index].replace(from, to);
        return joined(l);
    };
    constexpr int Intact = int(ChainCheck::State::Intact);
    constexpr int Broken = int(ChainCheck::State::Broken);
    constexpr int Torn = int(ChainCheck::State::Torn);

    QTest::newRow("as written") << whole << Intact << 5 << 0 << QString();
    QTest::newRow("empty") << QByteArray() << Intact << 0 << 0 << QString();
    QTest::newRow("a slope edited")
        << edited(2, "\"slope\":4.4", "\"slope\":4.5") << Broken << 2 << 3 << "changed";
    QTest::newRow("the last record's operator edited")
        << edited(4, "\"user\":\"op4\"", "\"user\":\"op9\"") << Broken << 4 << 5 << "changed";
    QTest::newRow("a blank added inside a value")
        << edited(1, "\"station\":\"tank4\"", "\"station\":\"tank4 \"") << Broken << 1 << 2
        << "changed";
    QTest::newRow("the hash edited") << edited(0, lines[0].right(10), QByteArray(8, 'f') + "\"}")
                                     << Broken << 0 << 1 << "changed";
    QTest::newRow("a record removed") << joined({lines[0], lines[1], lines[3], lines[4]}) << Broken
                                      << 2 << 3 << "does not follow record 2";
    QTest::newRow("the first record removed")
        << joined(lines.mid(1)) << Broken << 0 << 1 << "records before it were removed";
    QTest::newRow("the last record removed")
        << joined(lines.mid(0, 4)) << Intact << 4 << 0 << QString();
    QTest::newRow("two records swapped")
        << joined({lines[0], lines[1], lines[3], lines[2], lines[4]}) << Broken << 2 << 3
        << "reordered";
    QTest::newRow("a line that is no record")
        << joined({lines[0], "{\"time\":\"2026-12-02\"}", lines[1]}) << Broken << 1 << 2
        << "not a record";
    QTest::newRow("an empty line")
        << joined({lines[0], "", lines[1]}) << Broken << 1 << 2 << "not a record";
    // kill -9 during a save: the line stops anywhere, even at its end.
    QTest::newRow("torn in the middle of the last line")
        << whole.left(whole.size() - 200) << Torn << 4 << 0 << "cut off while it was written";
    QTest::newRow("torn before the last line end")
        << whole.chopped(1) << Torn << 4 << 0 << "cut off while it was written";
    QTest::newRow("torn after one byte")
        << joined(lines.mid(0, 4)) + "{" << Torn << 4 << 0 << "has no line end";
}

void TestCalHistory::chainShowsDamage()
{
    QFETCH(QByteArray, bytes);
    const ChainCheck c = verifyChain(bytes);
    QTEST(int(c.state), "state");
    QTEST(c.records, "records");
    QTEST(c.brokenRecord, "brokenRecord");
    QFETCH(QString, reason);
    QVERIFY2(c.reason.contains(reason), qPrintable(c.reason));
    // The report names the record and never calls a torn line a change.
    const QString report = chainReport(c, QStringLiteral("h.jsonl"));
    if (c.state == ChainCheck::State::Broken)
        QVERIFY2(report.contains(
                     QStringLiteral("record %1 is not as it was written").arg(c.brokenRecord)),
                 qPrintable(report));
    if (c.state == ChainCheck::State::Torn)
        QVERIFY2(report.contains(QStringLiteral("Not a change to the history")),
                 qPrintable(report));
}

void TestCalHistory::saveAfterTornLineCutsItAndChainsOn()
{
    const QString file = m_dir.filePath(QStringLiteral("torn.jsonl"));
    const QByteArray whole = writeHistory(file, 3);
    QVERIFY(writeFile(file, whole.left(whole.size() - 100)));
    // A new run: nothing is known of the file but what it holds.
    CalibrationHistory history(file);
    QCOMPARE(history.verify().state, ChainCheck::State::Torn);
    CalibrationRecord r = sampleRecord(7);
    QCOMPARE(history.append(r), std::nullopt);
    QVERIFY(!history.lastCutTail().isEmpty());
    const ChainCheck c = history.verify();
    QCOMPARE(c.state, ChainCheck::State::Intact);
    QCOMPARE(c.records, 3);
    QCOMPARE(history.load().records.constLast().user, QStringLiteral("op7"));
    // Appends of the same run go on from what it wrote last.
    CalibrationRecord next = sampleRecord(8);
    QCOMPARE(history.append(next), std::nullopt);
    QCOMPARE(next.previousHash, r.hash);
    QCOMPARE(history.verify().records, 4);
}

void TestCalHistory::recordReadsBackAsWritten()
{
    CalibrationRecord r = sampleRecord(2);
    r.fitSlopePercent = 100.25;
    r.worstResidualPh = std::nullopt;
    r.limits.offsetWarnMv = 25;
    const QByteArray line = recordLine(r);
    const std::optional<CalibrationRecord> back = parseRecordLine(line);
    QVERIFY(back);
    QCOMPARE(back->time, r.time);
    QCOMPARE(back->note, r.note);
    QCOMPARE(back->electrode, r.electrode);
    QCOMPARE(back->newOffset, r.newOffset);
    QCOMPARE(back->points.size(), 2);
    QCOMPARE(back->points[1].temperatureSource, QStringLiteral("temperature field"));
    QCOMPARE(back->points[1].spanMv, 0.25);
    QCOMPARE(back->fitSlopePercent, std::optional<double>(100.25));
    QCOMPARE(back->worstResidualPh, std::nullopt);
    QVERIFY(back->asFound);
    QCOMPARE(back->asFound->errorPh, 0.083);
    QCOMPARE(back->limits.offsetWarnMv, 25.0);
    QCOMPARE(back->hash, r.hash);
    QCOMPARE(back->previousHash, genesisHash());
}

void TestCalHistory::verifyHistoryCommand_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "missing": no file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    const QByteArray whole = writeHistory(m_dir.filePath(QStringLiteral("command.jsonl")), 3);
    QList<QByteArray> lines = linesOf(whole);
    QTest::newRow("intact") << whole << 0 << "3 records, the chain intact.";
    QTest::newRow("removed") << joined({lines[0], lines[2]}) << 1
                             << "record 2 is not as it was written";
    QTest::newRow("torn") << whole.chopped(30) << 3 << "the last line";
    QTest::newRow("missing") << QByteArray("missing") << 4 << "No calibration history at";
}

void TestCalHistory::verifyHistoryCommand()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir data;
    const QString file = data.filePath(QStringLiteral("qev/calibration-history.jsonl"));
    if (bytes != "missing") {
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("qev"))));
        QVERIFY(writeFile(file, bytes));
    }
    QProcess qev;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("DISPLAY"));
    qev.setProcessEnvironment(env);
    qev.start(QStringLiteral(QEV_PATH), {QStringLiteral("--verify-history")});
    QVERIFY(qev.waitForFinished(60000));
    QCOMPARE(qev.exitStatus(), QProcess::NormalExit);
    QTEST(qev.exitCode(), "exitCode");
    const QString printed = QString::fromUtf8(qev.readAllStandardOutput());
    QFETCH(QString, out);
    QVERIFY2(printed.contains(file) && printed.contains(out) && printed.endsWith(u'\n'),
             qPrintable(printed));
    QCOMPARE(printed.count(u'\n'), 1);
}

void TestCalHistory::limitsAtTheirBoundaries_data()
{
    QTest::addColumn<double>("slopePercent");
    QTest::addColumn<double>("electrodeOffsetMv");
    QTest::addColumn<Verdict>("slope");
    QTest::addColumn<Verdict>("offset");

    QTest::newRow("ideal") << 100.0 << 0.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("slope 105.0") << 105.0 << 0.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("slope 105.04 shows 105.0") << 105.04 << 0.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("slope 105.1") << 105.1 << 0.0 << Verdict::Fail << Verdict::Pass;
    QTest::newRow("slope 90.0") << 90.0 << 0.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("slope 89.9") << 89.9 << 0.0 << Verdict::Warn << Verdict::Pass;
    QTest::newRow("slope 85.0") << 85.0 << 0.0 << Verdict::Warn << Verdict::Pass;
    QTest::newRow("slope 84.9") << 84.9 << 0.0 << Verdict::Fail << Verdict::Pass;
    QTest::newRow("slope 0") << 0.0 << 0.0 << Verdict::Fail << Verdict::Pass;
    QTest::newRow("offset +30.0") << 100.0 << 30.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("offset +30.1") << 100.0 << 30.1 << Verdict::Pass << Verdict::Warn;
    QTest::newRow("offset -30.0") << 100.0 << -30.0 << Verdict::Pass << Verdict::Pass;
    QTest::newRow("offset -30.1") << 100.0 << -30.1 << Verdict::Pass << Verdict::Warn;
    QTest::newRow("offset +60.0") << 100.0 << 60.0 << Verdict::Pass << Verdict::Warn;
    QTest::newRow("offset +60.1") << 100.0 << 60.1 << Verdict::Pass << Verdict::Fail;
    QTest::newRow("offset -60.1") << 100.0 << -60.1 << Verdict::Pass << Verdict::Fail;
}

void TestCalHistory::limitsAtTheirBoundaries()
{
    QFETCH(double, slopePercent);
    QFETCH(double, electrodeOffsetMv);
    const ElectrodeLimits defaults;
    // From the coefficients as the window holds them: the module shows the
    // electrode amplified by the built-in slope.
    const double offset = StartupPhOffset + electrodeOffsetMv * StartupPhSlope / 1000;
    const double slope = StartupPhSlope * slopePercent / 100;
    const ElectrodeCheck c = checkElectrode(offset, slope, defaults);
    QTEST(c.slope, "slope");
    QTEST(c.offset, "offset");
    QCOMPARE(c.overall(), std::max(c.slope, c.offset));
}

void TestCalHistory::limitsFromTheSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("offsetWarnMv"); // what holds afterwards
    QTest::addColumn<bool>("problem");

    QTest::newRow("nothing stored") << QString() << QVariant() << 30.0 << false;
    QTest::newRow("a number") << SettingKeys::OffsetWarnMv.name << QVariant(25.0) << 25.0 << false;
    QTest::newRow("a number as text")
        << SettingKeys::OffsetWarnMv.name << QVariant("20.5") << 20.5 << false;
    QTest::newRow("no number") << SettingKeys::OffsetWarnMv.name << QVariant("lots") << 30.0
                               << true;
    QTest::newRow("warn beyond fail")
        << SettingKeys::OffsetWarnMv.name << QVariant(70.0) << 30.0 << true;
    QTest::newRow("slope high below low")
        << SettingKeys::SlopeHighPercent.name << QVariant(80.0) << 30.0 << true;
}

void TestCalHistory::limitsFromTheSettings()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    TempSettings temp;
    Settings settings;
    if (!key.isEmpty())
        settings.setValue(SettingKey{SettingKeys::CalibrationLimitsGroup, key, {}}, value);
    QString problem;
    const ElectrodeLimits l = ElectrodeLimits::load(settings, &problem);
    QTEST(l.offsetWarnMv, "offsetWarnMv");
    QTEST(!problem.isEmpty(), "problem");
}

void TestCalHistory::applyBeyondFailNeedsANote()
{
    TempSettings temp;
    CalWindowFixture<FakeSerialComm> f;
    f.open();
    // 70 mV at the electrode: beyond the fail limit.
    const BufferFit failing{StartupPhOffset + 70 * StartupPhSlope / 1000, StartupPhSlope, {}};
    const BufferFit warning{StartupPhOffset + 45 * StartupPhSlope / 1000, StartupPhSlope, {}};
    QCOMPARE(f.session.applyRefusal(warning), std::nullopt);
    const std::optional<QString> refused = f.session.applyRefusal(failing);
    QVERIFY(refused);
    QVERIFY2(refused->contains(QStringLiteral("type a note")), qPrintable(*refused));
    f.child<QLineEdit>("txtNote")->setText(QStringLiteral("   "));
    QVERIFY(f.session.applyRefusal(failing));
    f.child<QLineEdit>("txtNote")->setText(QStringLiteral("Spare electrode on order"));
    QCOMPARE(f.session.applyRefusal(failing), std::nullopt);
}

void TestCalHistory::dueText_data()
{
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<QString>("text");
    QTest::newRow("7 days") << qint64{7 * 86400} << "Calibration due in 7 d";
    QTest::newRow("2 days and a half") << qint64{2 * 86400 + 43200} << "Calibration due in 2 d";
    QTest::newRow("a day") << qint64{86400} << "Calibration due in 1 d";
    QTest::newRow("a second less than a day") << qint64{86399} << "Calibration due in 23 h";
    QTest::newRow("an hour") << qint64{3600} << "Calibration due in 1 h";
    QTest::newRow("a second less than an hour") << qint64{3599} << "Calibration due in 59 min";
    QTest::newRow("the last seconds") << qint64{5} << "Calibration due in 1 min";
    QTest::newRow("due now") << qint64{0} << "Calibration overdue since 15.12.2026 12:00:00";
    QTest::newRow("a day over") << qint64{-86400}
                                << "Calibration overdue since 15.12.2026 12:00:00";
}

void TestCalHistory::dueText()
{
    useLocale(German);
    QFETCH(qint64, secondsLeft);
    const QDateTime due(QDate(2026, 12, 15), QTime(12, 0));
    QTEST(CalibrationExpiry::dueText(due.addSecs(-secondsLeft), due), "text");
    QCOMPARE(CalibrationExpiry::dueText(due, std::nullopt),
             QStringLiteral("Calibration due: none recorded"));
}

void TestCalHistory::expiryAcrossMidnightAndARestart()
{
    useLocale(German);
    TempSettings temp;
    FakeClock clock;
    clock.current = QDateTime(QDate(2026, 12, 15), QTime(23, 30));
    const QString file = temp.dir.filePath(QStringLiteral("expiry.jsonl"));
    {
        CalWindowFixture<FakeSerialComm> f;
        RecordingPresenter presenter;
        Notices notices(&presenter);
        CalibrationRecords records(f.session, f.rec, f.store, clock, notices, file);
        records.start(nullptr);
        QSignalSpy due(&records.expiry(), &CalibrationExpiry::calibrationDueChanged);
        f.open();
        f.child<QComboBox>("cboIntervalUnit")->setCurrentIndex(0); // hours
        f.child<QSpinBox>("spnInterval")->setValue(1);
        QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
        QVERIFY2(presenter.presented.isEmpty(), qPrintable(presenter.texts().join(u'\n')));
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.takeFirst().at(0).toBool(), false);
        QCOMPARE(records.expiry().text(), QStringLiteral("Calibration due in 1 h"));
        clock.current = QDateTime(QDate(2026, 12, 16), QTime(0, 29, 30));
        records.expiry().refresh();
        QCOMPARE(records.expiry().text(), QStringLiteral("Calibration due in 1 min"));
        QVERIFY(due.isEmpty());
        clock.current = QDateTime(QDate(2026, 12, 16), QTime(0, 30));
        records.expiry().refresh();
        QCOMPARE(records.expiry().text(),
                 QStringLiteral("Calibration overdue since 16.12.2026 00:30:00"));
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.takeFirst().at(0).toBool(), true);
        records.expiry().refresh();
        QVERIFY(due.isEmpty()); // told once
    }
    // The next run reads the same due time from the history.
    clock.current = QDateTime(QDate(2026, 12, 16), QTime(8, 0));
    CalWindowFixture<FakeSerialComm> f;
    RecordingPresenter presenter;
    Notices notices(&presenter);
    CalibrationRecords records(f.session, f.rec, f.store, clock, notices, file);
    records.start(nullptr);
    QCOMPARE(records.expiry().text(),
             QStringLiteral("Calibration overdue since 16.12.2026 00:30:00"));
    QVERIFY(records.expiry().isDue());
    QVERIFY2(presenter.presented.isEmpty(), qPrintable(presenter.texts().join(u'\n')));
}

void TestCalHistory::payloadOfTheCalibrationInUse()
{
    useLocale(German);
    CalibrationRecord r = sampleRecord(1);
    r.slopePercent = 96.8581;
    r.offsetMv = 22.349;
    r.electrodeOffsetMv = -4.9199;
    const QJsonObject o = QJsonDocument::fromJson(calibrationPayload(r)).object();
    QCOMPARE(o.value("date").toString(), QStringLiteral("2026-12-02T09:30:00.000Z"));
    QCOMPARE(o.value("due").toString(), QStringLiteral("2026-12-09T09:30:00.000Z"));
    QCOMPARE(o.value("slope_percent").toDouble(), 96.86);
    QCOMPARE(o.value("offset_mv").toDouble(), 22.35);
    QCOMPARE(o.value("electrode_offset_mv").toDouble(), -4.92);
    QCOMPARE(o.value("electrode").toString(), QStringLiteral("SN-7"));
    QCOMPARE(o.value("verdict").toString(), QStringLiteral("pass"));
    // Numbers with a period, whatever the locale.
    QVERIFY(calibrationPayload(r).contains("96.86"));
}

void TestCalHistory::certificateHoldsTheRecordInTheOperatorsLocale_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("pageSize"); // as pdfinfo prints it
    QTest::newRow("A4") << int(QPageSize::A4) << "595 x 842 pts (A4)";
    QTest::newRow("Letter") << int(QPageSize::Letter) << "612 x 792 pts (letter)";
}

void TestCalHistory::certificateHoldsTheRecordInTheOperatorsLocale()
{
    useLocale(German);
    QFETCH(int, paper);
    CalibrationRecord r = sampleRecord(2);
    r.worstResidualPh = 0.0123;
    r.verdict = Verdict::Warn;
    (void)recordLine(r); // its hash
    const QString pdf = m_dir.filePath(QStringLiteral("certificate-%1.pdf").arg(paper));
    QCOMPARE(writeCertificate(pdf, r, static_cast<QPageSize::PageSizeId>(paper)), std::nullopt);
    QString info;
    const QString text = squeezed(pdfText(pdf, &info));
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) read nothing");
    QVERIFY2(info.contains(QStringLiteral("Pages:           1")), qPrintable(info));
    QFETCH(QString, pageSize);
    QVERIFY2(info.contains(pageSize), qPrintable(info));
    const QString expected[] = {
        QStringLiteral("pH Calibration Certificate"),
        QStringLiteral("Station tank4"),
        QStringLiteral("Electrode (S/N) SN-8"),
        QStringLiteral("Operator op2"),
        QStringLiteral("03.12.2026"),
        QStringLiteral("2026-12-03T09:30:00Z"),
        QStringLiteral("buffer points (2)"),
        // The points: buffer, pH, temperature, its source, mean mV, span.
        QStringLiteral("1 7,00 7,000 25,0 thermistor 1 2600,00 0,30"),
        QStringLiteral("2 4,01 4,008 25,0 temperature field 1821,20 0,25"),
        QStringLiteral("slope 96,9 %, offset +22,3 mV, residual 0,012 pH"),
        QStringLiteral("Slope 96,9 %"),
        QStringLiteral("+24,3 mV at the module, +5,3 mV at the electrode"),
        QStringLiteral("offset 2,5777 -> 2,602, slope 4,5427 -> 4,4"),
        QStringLiteral("7,00 buffer (pH 7,000) at 25,0 °C read pH 7,083: error +0,083 pH"),
        QStringLiteral("Electrode check WARN"),
        QStringLiteral("Electrode cleaned, \"KCl\" refilled"),
        QStringLiteral("SHA-256 ") + QString::fromLatin1(r.hash),
        QStringLiteral("Previous none: the first record"),
    };
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n---\n") + text));

    // Nothing half written where the file cannot be.
    const QString nowhere = m_dir.filePath(QStringLiteral("no/such/folder/c.pdf"));
    QVERIFY(writeCertificate(nowhere, r, QPageSize::A4));
    QVERIFY(!QFile::exists(nowhere));
}

void TestCalHistory::startupTellsABrokenChainOnceAndEditedSettings()
{
    useLocale();
    TempSettings temp;
    const QString file = temp.dir.filePath(QStringLiteral("broken.jsonl"));
    const QList<QByteArray> lines = linesOf(writeHistory(file, 3));
    QVERIFY(writeFile(file, joined({lines[0], lines[2]})));
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    RecordingPresenter presenter;
    Notices notices(&presenter);
    CalibrationRecords records(f.session, f.rec, f.store, clock, notices, file);
    records.start(nullptr);
    // The settings hold the start-up calibration, the history's last record another.
    QCOMPARE(presenter.presented.size(), 2);
    QVERIFY2(presenter.texts()[0].contains(QStringLiteral("record 2 is not as it was written")),
             qPrintable(presenter.texts()[0]));
    QVERIFY2(presenter.texts()[1].contains(QStringLiteral("offset 2.5777, slope 4.5427, S/N "
                                                          "180312) than the last one in the "
                                                          "calibration history (offset 2.602")),
             qPrintable(presenter.texts()[1]));
    // A save goes on from the last record, and tells nothing again.
    f.open();
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(presenter.presented.size(), 2);
    const CalibrationHistory::Contents c = records.history().load();
    QCOMPARE(c.records.size(), 3);
    QCOMPARE(c.check.state, ChainCheck::State::Broken);
    QCOMPARE(c.records.constLast().electrode, QStringLiteral("180312"));
    QCOMPARE(c.records.constLast().previousHash, c.records[1].hash);
}

void TestCalHistory::fullDiskSavesNothing()
{
    useLocale();
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    TempSettings temp;
    const QString file = disk.filePath(QStringLiteral("history.jsonl"));
    CalibrationHistory history(file);
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    f.session.setHistory(&history, &clock);
    QSignalSpy recorded(&f.session, &CalibrationSession::recorded);
    f.open();
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(recorded.size(), 1);
    const QByteArray before = [&] {
        QFile h(file);
        return h.open(QIODevice::ReadOnly) ? h.readAll() : QByteArray();
    }();
    disk.fill();
    // Longer than what is left of the file's last page.
    f.child<QLineEdit>("txtNote")->setText(QString(5000, u'n'));
    f.child<QLineEdit>("txtOffset")->setText(QStringLiteral("2.6"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages[0].text.startsWith(QStringLiteral("The calibration was not saved")),
             qPrintable(f.dialogs.messages[0].text));
    // Neither the history nor the settings took it.
    QFile h(file);
    QVERIFY(h.open(QIODevice::ReadOnly));
    QCOMPARE(h.readAll(), before);
    QCOMPARE(f.store.stored(CalibrationStore::OffsetKey), QStringLiteral("2.5777"));
    disk.unfill();
}

void TestCalHistory::historyWindowInGerman()
{
    useLocale(German);
    TempSettings temp;
    const QString file = temp.dir.filePath(QStringLiteral("window.jsonl"));
    CalibrationHistory history(file);
    // SN-7: slope 96.0, then 99.0 (3.0: at the limit), then 92.9 (6.1:
    // beyond); the offset 5.0 mV, then 20.1 (15.1: beyond).
    const std::pair<double, double> sn7[] = {{96.0, 5.0}, {99.0, 20.1}, {92.9, 20.0}};
    int n = 0;
    for (const auto &[slope, offset] : sn7) {
        CalibrationRecord r = sampleRecord(1);
        r.time = r.time.addDays(n++);
        r.slopePercent = slope;
        r.electrodeOffsetMv = offset;
        QCOMPARE(history.append(r), std::nullopt);
        CalibrationRecord other = sampleRecord(0); // SN-8 between them
        other.time = r.time.addSecs(60);
        QCOMPARE(history.append(other), std::nullopt);
    }
    ScriptedDialogs dialogs;
    HistoryWindow w(history, dialogs, QStringLiteral("SN-7"));
    w.show();
    auto *table = w.findChild<QTableView *>(QStringLiteral("tblHistory"));
    QVERIFY(table);
    QAbstractItemModel *m = table->model();
    QCOMPARE(m->rowCount(), 3);
    const auto cell = [m](int row, int column) { return m->index(row, column).data().toString(); };
    QCOMPARE(cell(0, HistoryModel::Slope), QStringLiteral("96,0"));
    QCOMPARE(cell(0, HistoryModel::DeltaSlope), QString());
    QCOMPARE(cell(1, HistoryModel::DeltaSlope), QStringLiteral("+3,0"));
    QCOMPARE(cell(1, HistoryModel::DeltaOffset), QStringLiteral("! +15,1"));
    QCOMPARE(cell(2, HistoryModel::DeltaSlope), QStringLiteral("! -6,1"));
    QCOMPARE(cell(2, HistoryModel::DeltaOffset), QStringLiteral("-0,1"));
    QCOMPARE(cell(2, HistoryModel::AsFound), QStringLiteral("+0,083"));
    const QDateTime first = sampleRecord(1).time.toLocalTime();
    QCOMPARE(cell(0, HistoryModel::Time), first.date().toString(QStringLiteral("dd.MM.yyyy ")) +
                                              first.time().toString(QStringLiteral("HH:mm:ss")));
    // A limit the operator sets holds at once, and for the next opening.
    w.findChild<QDoubleSpinBox *>(QStringLiteral("spnDeltaSlope"))->setValue(2.5);
    QCOMPARE(cell(1, HistoryModel::DeltaSlope), QStringLiteral("! +3,0"));
    QCOMPARE(Settings().value(SettingKeys::DeltaSlopePercent).toDouble(), 2.5);
    // All electrodes.
    w.findChild<QComboBox *>(QStringLiteral("cboElectrode"))->setCurrentIndex(0);
    QCOMPARE(m->rowCount(), 6);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblChain"))->text(),
             file + QStringLiteral(": 6 records, the chain intact."));

    // The certificate of the selected record.
    const QString pdf = temp.dir.filePath(QStringLiteral("selected.pdf"));
    dialogs.saveAnswers << pdf;
    table->selectRow(2);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdCertificate")), Qt::LeftButton);
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.recorded()));
    const QString text = squeezed(pdfText(pdf));
    QVERIFY2(text.contains(QStringLiteral("Slope 99,0 %")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("+20,1 mV at the electrode")), qPrintable(text));
}

void TestCalHistory::saveThroughTheWindowOverModsim()
{
    useLocale();
    TempSettings temp;
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    const QString file = temp.dir.filePath(QStringLiteral("modsim.jsonl"));
    CalibrationHistory history(file);
    FakeClock clock;
    // A probe with offset 2.6 V and slope 4.4 at 25 degrees: 2600 mV in the
    // 7.00 buffer, 1821.20 mV in the 4.01 one.
    QCOMPARE(sim.command(QStringLiteral("value c 2600")), QStringLiteral("ok"));
    CalWindowFixture<QtSerialComm> f;
    f.session.setHistory(&history, &clock);
    f.session.setStation(QStringLiteral("tank4"));
    QVERIFY(f.link.OpenPort().ok());
    f.open();
    f.child<QLineEdit>("txtCalTemp")->setText(QStringLiteral("25"));
    f.tmrCal().setInterval(200);
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    const auto settled = [&](const char *mv) {
        QCOMPARE(sim.command(QStringLiteral("value c ") + QLatin1String(mv)), QStringLiteral("ok"));
        const int from = f.session.buffers().readsSinceStart();
        QTRY_VERIFY_WITH_TIMEOUT(f.session.buffers().readsSinceStart() >= from + 11 &&
                                     f.session.buffers().stable(),
                                 RealTimeMarginMs);
    };
    settled("2600");
    // As found: the 7.00 buffer with the start-up coefficients reads 7.083.
    QTest::mouseClick(f.child<QPushButton>("cmdAsFound"), Qt::LeftButton);
    QCOMPARE(f.child<QLabel>("lblAsFound")->text(),
             QStringLiteral("read pH 7.083 in pH 7.000: error +0.083 pH"));
    QTest::mouseClick(f.child<QPushButton>("cmdTake1"), Qt::LeftButton);
    settled("1821.2");
    QTest::mouseClick(f.child<QPushButton>("cmdTake2"), Qt::LeftButton);
    QTest::mouseClick(f.child<QPushButton>("cmdApply"), Qt::LeftButton);
    f.child<QLineEdit>("txtNote")->setText(QStringLiteral("Weekly"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));

    const CalibrationHistory::Contents c = history.load();
    QCOMPARE(c.check.state, ChainCheck::State::Intact);
    QCOMPARE(c.records.size(), 1);
    const CalibrationRecord &r = c.records.constFirst();
    QCOMPARE(r.time, clock.current.toUTC());
    QCOMPARE(r.station, QStringLiteral("tank4"));
    QVERIFY(!r.user.isEmpty());
    QCOMPARE(r.electrode, QStringLiteral("180312"));
    QCOMPARE(r.oldOffset, 2.5777);
    QCOMPARE(r.newOffset, 2.6);
    QCOMPARE(r.newSlope, 4.4);
    QVERIFY(r.fromBuffers);
    QCOMPARE(r.points.size(), 2);
    QCOMPARE(r.points[0].buffer, QStringLiteral("7.00"));
    QCOMPARE(r.points[0].millivolts, 2600.0);
    QCOMPARE(r.points[0].celsius, 25.0);
    QCOMPARE(r.points[0].temperatureSource, QStringLiteral("temperature field"));
    QVERIFY(r.points[0].spanMv < BufferCalibration::StableSpanMv);
    QCOMPARE(r.points[1].buffer, QStringLiteral("4.01"));
    QCOMPARE(numberToDecimals(r.points[1].ph, 3), QStringLiteral("4.008"));
    QCOMPARE(r.points[1].millivolts, 1821.2);
    QCOMPARE(numberToDecimals(*r.fitSlopePercent, 1), QStringLiteral("96.9"));
    QCOMPARE(numberToDecimals(*r.fitOffsetMv, 1), QStringLiteral("22.3"));
    QCOMPARE(r.worstResidualPh, std::nullopt);
    QCOMPARE(r.verdict, Verdict::Pass);
    QVERIFY(r.asFound);
    QCOMPARE(numberToDecimals(r.asFound->errorPh, 3), QStringLiteral("0.083"));
    QCOMPARE(r.note, QStringLiteral("Weekly"));
    QCOMPARE(r.intervalHours, 168);
    // Typed over, the next Save is the operator's own.
    f.child<QLineEdit>("txtSlope")->setText(QStringLiteral("4.41"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    const CalibrationHistory::Contents again = history.load();
    QCOMPARE(again.records.size(), 2);
    QVERIFY(!again.records[1].fromBuffers);
    QVERIFY(again.records[1].points.isEmpty());
    QCOMPARE(again.records[1].oldSlope, 4.4);
    QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 5000);
}

void TestCalHistory::programRecordsShowsDueAndPublishes()
{
    useLocale();
    MqttBroker broker;
    QVERIFY(broker.start());
    WindowFixture f{QString()};
    auto *due = f.win.findChild<QLabel *>(QStringLiteral("lblCalibrationDue"));
    QVERIFY(due);
    QCOMPARE(due->text(), QStringLiteral("Calibration due: none recorded"));
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = QStringLiteral("tank9");
    o.queueFolder = f.settings.dir.filePath(QStringLiteral("queue"));
    f.monitor.startPublishing(o, true);
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(broker.port(), {QStringLiteral("qev/tank9/calibration")}));

    control<QAction>(f.win, "mnuPhCal")->trigger();
    auto *cal = topLevel<frmCalKolmira>();
    QVERIFY(cal);
    QTest::mouseClick(control<QPushButton>(*cal, "Command1"), Qt::LeftButton);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));
    QCOMPARE(due->text(), QStringLiteral("Calibration due in 7 d"));

    const CalibrationHistory::Contents c =
        CalibrationHistory(CalibrationHistory::defaultFileName()).load();
    QVERIFY(c.records.size() == 1 && c.check.state == ChainCheck::State::Intact);
    QCOMPARE(c.records[0].station, QStringLiteral("tank9"));
    QVERIFY(CalibrationHistory::defaultFileName().startsWith(f.settings.dir.path()));

    QTRY_VERIFY_WITH_TIMEOUT(dashboard.last(QStringLiteral("qev/tank9/calibration")),
                             RealTimeMarginMs);
    const QJsonObject payload =
        QJsonDocument::fromJson(*dashboard.last(QStringLiteral("qev/tank9/calibration"))).object();
    QCOMPARE(payload.value("electrode").toString(), QStringLiteral("180312"));
    QCOMPARE(payload.value("slope_percent").toDouble(), 100.0);
    QCOMPARE(payload.value("date").toString(), f.clock.current.toUTC().toString(Qt::ISODateWithMs));
    // Retained: a dashboard that comes later gets it at once.
    MqttSubscriber later;
    QVERIFY(later.subscribe(broker.port(), {QStringLiteral("qev/tank9/calibration")}));
    QTRY_VERIFY_WITH_TIMEOUT(later.last(QStringLiteral("qev/tank9/calibration")), RealTimeMarginMs);
    QVERIFY(later.messages().constFirst().retained);
    cal->close();
}

void TestCalHistory::lapsedCalibrationIsAnAlarm_data()
{
    QTest::addColumn<int>("daysAgo"); // the last record's age; -1: none recorded
    QTest::addColumn<bool>("inAlarm");
    QTest::newRow("calibrated yesterday") << 1 << false;
    QTest::newRow("a week and a day ago") << 8 << true;
    // A fresh station says so in its status bar, and raises no alarm.
    QTest::newRow("none recorded") << -1 << false;
}

void TestCalHistory::lapsedCalibrationIsAnAlarm()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, inAlarm);
    WindowFixture f{QString(), WindowFixture::StartLater};
    if (daysAgo >= 0) {
        CalibrationRecord r = sampleRecord(0);
        r.electrode = SettingKeys::SerialNumber.fallback.toString(); // the stored one
        r.time = f.clock.current.toUTC().addDays(-daysAgo);
        CalibrationHistory history(CalibrationHistory::defaultFileName());
        QVERIFY(!history.append(r));
    }
    f.monitor.start();
    auto *label = f.win.findChild<QLabel *>(QStringLiteral("lblCalibrationDue"));
    QVERIFY(label);
    QVERIFY2(label->text().startsWith(QStringLiteral("Calibration overdue")) == inAlarm,
             qPrintable(label->text()));
    const auto state = [&f] {
        const std::optional<AlarmStatus> due =
            f.monitor.alarms().status(QStringLiteral("calibration_due"));
        return due ? due->state : AlarmState::Normal;
    };
    if (inAlarm) {
        QTRY_COMPARE(state(), AlarmState::ActiveUnacknowledged);
    } else {
        // A few polling cycles, and still nothing.
        QTest::qWait(3000);
        QCOMPARE(state(), AlarmState::Normal);
    }
}

QTEST_MAIN(TestCalHistory)
#include "tst_calhistory.moc"
