// SPDX-License-Identifier: GPL-3.0-or-later
// An electrode's usage: the time between readings counted on the monotonic
// clock (a long gap, a wall clock set, another electrode count nothing), the
// hours at extremes through the whole program over the simulator, kept
// across a restart, and across a kill -9 with at most a minute lost.
#include "calibration/calibrationpayload.h"
#include "calibration/calibrationrecord.h"
#include "calibration/electrodelife.h"
#include "calibration/electrodeusage.h"
#include "modsimprocess.h"
#include "tempsettings.h"
#include "usagestation.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr int Patience = 90000; // ms: a cycle a second on a busy machine

std::optional<UsageBook> fileBook(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseUsageFile(f.readAll());
}

double fileService(const QString &fileName, const QString &serial)
{
    const std::optional<UsageBook> book = fileBook(fileName);
    return book ? book->value(serial).serviceSeconds : -1;
}

} // namespace

class TestElectrodeUsage : public QObject
{
    Q_OBJECT
private slots:
    void counterCountsShortSpansOnly();
    void fileReadsBackAndRefusesWhatIsNone();
    void payloadCarriesLifeAndUsage();
    void hoursAtExtremesOverTheSimulatorAcrossARestart();
    void killedProgramLosesAtMostAMinute();
};

void TestElectrodeUsage::counterCountsShortSpansOnly()
{
    FakeClock clock;
    UsageCounter c;
    const auto after = [&](std::chrono::seconds s, const char *e, double ph, double celsius) {
        clock.current = clock.current.addSecs(s.count());
        c.reading(QString::fromLatin1(e), clock.monotonic(), ph, celsius);
    };
    after(0s, "A", 11, 41); // the first reading: no span before it
    QCOMPARE(c.usage("A")->serviceSeconds, 0.0);
    for (int i = 0; i < 10; ++i)
        after(1s, "A", 11, 41);
    for (int i = 0; i < 5; ++i)
        after(1s, "A", 2.5, 20);
    ElectrodeUsage u = *c.usage("A");
    QCOMPARE(u.serviceSeconds, 15.0);
    QCOMPARE(u.highPhSeconds, 10.0);
    QCOMPARE(u.lowPhSeconds, 5.0);
    QCOMPARE(u.hotSeconds, 10.0);
    QCOMPARE(u.highestCelsius, std::optional<double>(41));

    // The channel off for a minute, then on: the minute is no service.
    after(60s, "A", 7, 20);
    after(2s, "A", 10, 40); // at 10 and at 40 is not beyond either
    // The wall clock set an hour on between two readings a second apart.
    clock.stepWall(3600s);
    after(1s, "A", 3, 20);
    u = *c.usage("A");
    QCOMPARE(u.serviceSeconds, 18.0);
    QCOMPARE(u.highPhSeconds, 10.0);
    QCOMPARE(u.lowPhSeconds, 5.0);
    QCOMPARE(u.hotSeconds, 10.0);

    // Another electrode put in: the span over the change is neither's.
    after(1s, "B", 7, 45);
    after(1s, "B", 7, 20);
    QCOMPARE(c.usage("A")->serviceSeconds, 18.0);
    QCOMPARE(c.usage("B")->serviceSeconds, 1.0);
    QCOMPARE(c.usage("B")->highestCelsius, std::optional<double>(45));
    QVERIFY(c.takeChanged());
    QVERIFY(!c.takeChanged());
    c.calibrated(QStringLiteral("B"));
    QCOMPARE(c.usage("B")->calibrations, 1);
    QVERIFY(c.takeChanged());
    QVERIFY(!c.usage("C"));
}

void TestElectrodeUsage::fileReadsBackAndRefusesWhatIsNone()
{
    UsageBook book;
    book.insert(QStringLiteral("SN 1"), ElectrodeUsage{3600.5, 12, 0.25, 7, 41.5, 3});
    book.insert(QStringLiteral("SN-2"), ElectrodeUsage{1, 0, 0, 0, std::nullopt, 0});
    const QByteArray bytes = usageFileBytes(book);
    QCOMPARE(parseUsageFile(bytes), std::optional<UsageBook>(book));
    QVERIFY(!parseUsageFile(bytes.left(bytes.size() / 2)));
    QVERIFY(!parseUsageFile("[]"));
    QVERIFY(!parseUsageFile(""));
}

void TestElectrodeUsage::payloadCarriesLifeAndUsage()
{
    CalibrationRecord r;
    r.time = QDateTime(QDate(2026, 3, 30), QTime(9, 0), Qt::UTC);
    r.electrode = QStringLiteral("A");
    QList<CalibrationRecord> records;
    for (int week = 0; week < 5; ++week) {
        CalibrationRecord w = r;
        w.time = r.time.addDays(7 * (week - 4));
        w.slopePercent = 99 - 0.7 * week; // 90 % on day 90 after the first
        w.electrodeOffsetMv = 0;
        records << w;
    }
    const std::optional<ElectrodeLife> life =
        projectElectrodeLife(records, QStringLiteral("A"), ElectrodeLimits{});
    QVERIFY(life);
    const ElectrodeUsage usage{7200, 3600, 0, 0, 33.25, 5};
    const QJsonObject o = QJsonDocument::fromJson(
                              withElectrode(calibrationPayload(records.last(), {}), &*life, &usage))
                              .object();
    QCOMPARE(o.value("electrode").toString(), QStringLiteral("A"));
    const QJsonObject l = o.value("life").toObject();
    QCOMPARE(l.value("warn_date").toString(), QStringLiteral("2026-05-31"));
    QCOMPARE(l.value("slope").toObject().value("confidence").toString(), QStringLiteral("good"));
    QCOMPARE(l.value("slope").toObject().value("fail_date").toString(),
             QStringLiteral("2026-07-20"));
    QVERIFY(l.value("offset").toObject().value("warn_date").isNull());
    const QJsonObject u = o.value("usage").toObject();
    QCOMPARE(u.value("service_h").toDouble(), 2.0);
    QCOMPARE(u.value("ph_above_10_h").toDouble(), 1.0);
    QCOMPARE(u.value("highest_c").toDouble(), 33.25);
    QCOMPARE(u.value("calibrations").toInt(), 5);
    // Neither: the payload as it was.
    QCOMPARE(withElectrode(calibrationPayload(r, {}), nullptr, nullptr), calibrationPayload(r, {}));
}

void TestElectrodeUsage::hoursAtExtremesOverTheSimulatorAcrossARestart()
{
    TempSettings settings;
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    // 3500 mV: pH 10.4 at the start-up coefficients; thermistor 1, the pH
    // temperature, at 45 °C.
    QCOMPARE(sim.command(QStringLiteral("value 6 3500")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("value 1 45")), QStringLiteral("ok"));
    const QString serial = QStringLiteral("SN-77");
    ElectrodeUsage before;
    QString fileName;
    {
        UsageStation s(QStringLiteral(PROGRAM_FOLDER), serial);
        StationElectrode &e = s.monitor.electrode();
        fileName = e.fileName();
        QTRY_VERIFY_WITH_TIMEOUT(e.usage(serial) && e.usage(serial)->hotSeconds >= 40, Patience);
        before = *e.usage(serial);
    }
    QVERIFY2(before.serviceSeconds >= 40, qPrintable(usageText(before)));
    // Every counted span at the high pH; the hot ones once the thermistor
    // was read.
    QCOMPARE(before.highPhSeconds, before.serviceSeconds);
    QCOMPARE(before.lowPhSeconds, 0.0);
    QVERIFY(before.hotSeconds <= before.serviceSeconds);
    QVERIFY(before.highestCelsius && std::abs(*before.highestCelsius - 45) < 0.5);
    // The end writes what was counted last.
    QTRY_COMPARE_WITH_TIMEOUT(fileBook(fileName).value_or(UsageBook()).value(serial), before,
                              Patience);

    // The next run goes on from there, now in an acid.
    QCOMPARE(sim.command(QStringLiteral("value 6 1400")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("value 1 20")), QStringLiteral("ok"));
    UsageStation s(QStringLiteral(PROGRAM_FOLDER), serial);
    StationElectrode &e = s.monitor.electrode();
    QCOMPARE(*e.usage(serial), before);
    QTRY_VERIFY_WITH_TIMEOUT(e.usage(serial)->lowPhSeconds >= 20, Patience);
    const ElectrodeUsage after = *e.usage(serial);
    QCOMPARE(after.highestCelsius, before.highestCelsius);
    QCOMPARE(after.hotSeconds, before.hotSeconds);
    QVERIFY(after.highPhSeconds <= before.highPhSeconds + UsageStation::CycleStepMs / 1000.0);
    QVERIFY(after.serviceSeconds >= before.serviceSeconds + after.lowPhSeconds);
}

void TestElectrodeUsage::killedProgramLosesAtMostAMinute()
{
    TempSettings settings;
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    const QString serial = QStringLiteral("SN-K9");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(USAGECHILD_PATH), {settings.dir.path(), serial});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    double synced = -1, counted = -1;
    int countedSinceSync = 0;
    // Past the first sync (a minute of counted time), and some way into the next minute.
    const QDeadlineTimer deadline(2 * Patience);
    while (!(synced > 0 && countedSinceSync >= 4) && child.state() == QProcess::Running) {
        QVERIFY2(!deadline.hasExpired(), "no sync of the usage file in time");
        QVERIFY2(child.waitForReadyRead(Patience), out.constData());
        out += child.readAllStandardOutput();
        qsizetype end;
        while ((end = out.indexOf('\n')) >= 0) {
            const QByteArray line = out.left(end);
            out.remove(0, end + 1);
            if (line.startsWith("synced ")) {
                synced = line.mid(7).toDouble();
                countedSinceSync = 0;
            } else if (line.startsWith("counted ")) {
                counted = line.mid(8).toDouble();
                ++countedSinceSync;
            }
        }
    }
    child.kill(); // SIGKILL: nothing of it runs any more
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QString fileName = usageFileName();
    const double kept = fileService(fileName, serial);
    // Whole, and at least what the child saw synced; what it counted since
    // is at most a minute (and the cycle the kill cut into).
    QVERIFY2(kept >= synced && synced >= 60,
             qPrintable(QStringLiteral("%1 kept, %2 synced").arg(kept).arg(synced)));
    QVERIFY2(counted - kept <= 60 + UsageStation::CycleStepMs / 1000.0,
             qPrintable(QStringLiteral("%1 kept, %2 counted").arg(kept).arg(counted)));
    // The next start takes up what the file kept.
    UsageStation s(QStringLiteral(PROGRAM_FOLDER), serial);
    QCOMPARE(s.monitor.electrode().usage(serial)->serviceSeconds, kept);
}

QTEST_MAIN(TestElectrodeUsage)
#include "tst_electrodeusage.moc"
