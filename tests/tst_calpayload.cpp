// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration in use as the plant hears it: the retained payload, and
// the program that records a Save, shows when it is due and publishes it.
#include "calibration/calibrationhistory.h"
#include "calibration/calibrationpayload.h"
#include "calrecords.h"
#include "controls.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/publishoptions.h"
#include "realtime.h"
#include "testlocale.h"
#include "ui/calibration/frmcalkolmira.h"
#include "windowfixture.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// This locale writes a decimal comma, so a payload number formatted the operator's way would show
// up. Under an English locale the check could not tell the difference.
const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

// Checks the JSON built from one record, then follows a Save from the calibration window to a
// local broker, once with a single record and once with three. Both window tests start the broker
// first, because its port goes into the publish options, and subscribe before saving. What arrives
// is compared with the history file or with the fixture's clock, which moves only when a test
// moves it.
class TestCalPayload : public QObject
{
    Q_OBJECT

private slots:
    void payloadOfTheCalibrationInUse();
    void programRecordsShowsDueAndPublishes();
    void electrodeLifeAndUsagePublished();
};

void TestCalPayload::payloadOfTheCalibrationInUse()
{
    useLocale(German);
    CalibrationRecord r = sampleRecord(1);
    // These have more decimals than the payload keeps: 96.8581 must come out as 96.86, 22.349 as
    // 22.35 and -4.9199 as -4.92.
    r.slopePercent = 96.8581;
    r.offsetMv = 22.349;
    r.electrodeOffsetMv = -4.9199;
    // This is as long as a SHA-256 in hex, and it has to pass through unchanged.
    const QByteArray head = QByteArray(64, 'a');
    const QJsonObject o = QJsonDocument::fromJson(calibrationPayload(r, head)).object();
    QCOMPARE(o.value("date").toString(), QStringLiteral("2026-12-02T09:30:00.000Z"));
    QCOMPARE(o.value("due").toString(), QStringLiteral("2026-12-09T09:30:00.000Z"));
    QCOMPARE(o.value("slope_percent").toDouble(), 96.86);
    QCOMPARE(o.value("offset_mv").toDouble(), 22.35);
    QCOMPARE(o.value("electrode_offset_mv").toDouble(), -4.92);
    QCOMPARE(o.value("electrode").toString(), QStringLiteral("SN-7"));
    QCOMPARE(o.value("verdict").toString(), QStringLiteral("pass"));
    QCOMPARE(o.value("history_sha256").toString(), QString::fromLatin1(head));
    // Numbers with a period, whatever the locale.
    QVERIFY(calibrationPayload(r, head).contains("96.86"));
    // Before there is a history, no witness of one.
    QVERIFY(
        !QJsonDocument::fromJson(calibrationPayload(r, {})).object().contains("history_sha256"));
}

void TestCalPayload::programRecordsShowsDueAndPublishes()
{
    useLocale();
    MqttBroker broker;
    QVERIFY(broker.start());
    // The braces matter: WindowFixture f(QString()) would declare a function.
    WindowFixture f{QString()};
    auto *due = f.win.findChild<QLabel *>(QStringLiteral("lblCalibrationDue"));
    QVERIFY(due);
    QCOMPARE(due->text(), QStringLiteral("Calibration due: none recorded"));
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = broker.port();
    o.station = QStringLiteral("tank9");
    // The queue lies in the fixture's own folder, so messages queued by another run cannot turn up
    // here.
    o.queueFolder = f.settings.dir.filePath(QStringLiteral("queue"));
    f.monitor.startPublishing(o, true);
    MqttSubscriber dashboard;
    QVERIFY(dashboard.subscribe(broker.port(), {QStringLiteral("qev/tank9/calibration")}));

    control<QAction>(f.win, "mnuPhCal")->trigger();
    auto *cal = topLevel<frmCalKolmira>();
    QVERIFY(cal);
    // Nothing is typed first, so this Save records the built-in coefficients; hence the slope of
    // 100 % and the electrode 180312 further down.
    QTest::mouseClick(control<QPushButton>(*cal, "Command1"), Qt::LeftButton);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));
    // The clock has not moved since the Save, so the whole interval is left: 168 hours, or 7 days.
    QCOMPARE(due->text(), QStringLiteral("Calibration due in 7 d"));

    // A new history object reads the file again, so this is what reached the disk. The size check
    // that follows also guards records[0], since QVERIFY leaves the test when it fails.
    const CalibrationHistory::Contents c =
        CalibrationHistory(CalibrationHistory::defaultFileName()).load();
    QVERIFY(c.records.size() == 1 && c.check.state == ChainCheck::State::Intact);
    QCOMPARE(c.records[0].station, QStringLiteral("tank9"));
    QVERIFY(CalibrationHistory::defaultFileName().startsWith(f.settings.dir.path()));

    // The message travels over a socket, so the wait has to run the event loop. A timeout ends the
    // test here, which is why the optional can be dereferenced next.
    QTRY_VERIFY_WITH_TIMEOUT(dashboard.last(QStringLiteral("qev/tank9/calibration")),
                             RealTimeMarginMs);
    const QJsonObject payload =
        QJsonDocument::fromJson(*dashboard.last(QStringLiteral("qev/tank9/calibration"))).object();
    QCOMPARE(payload.value("electrode").toString(), QStringLiteral("180312"));
    QCOMPARE(payload.value("slope_percent").toDouble(), 100.0);
    QCOMPARE(payload.value("date").toString(), f.clock.current.toUTC().toString(Qt::ISODateWithMs));
    // The chain's end, kept outside the file: what --verify-history --against checks.
    QCOMPARE(payload.value("history_sha256").toString(), QString::fromLatin1(c.records[0].hash));
    // Retained: a dashboard that comes later gets it at once.
    MqttSubscriber later;
    QVERIFY(later.subscribe(broker.port(), {QStringLiteral("qev/tank9/calibration")}));
    QTRY_VERIFY_WITH_TIMEOUT(later.last(QStringLiteral("qev/tank9/calibration")), RealTimeMarginMs);
    // In a plain subscription the broker sets this flag on what it hands over from its store, not
    // on a message passed on live, so it shows that the broker kept the payload.
    QVERIFY(later.messages().constFirst().retained);
    cal->close();
}

void TestCalPayload::electrodeLifeAndUsagePublished()
{
    useLocale();
    MqttBroker broker;
    QVERIFY(broker.start());
    WindowFixture f{QString()};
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
    // Parses the newest message at each call, so the wait below sees later ones. Before the first
    // message it gives an empty object, in which lookups simply find nothing.
    const auto payload = [&] {
        const std::optional<QByteArray> last =
            dashboard.last(QStringLiteral("qev/tank9/calibration"));
        return last ? QJsonDocument::fromJson(*last).object() : QJsonObject();
    };
    // Three calibrations a week apart, the slope falling: 100, 98.8, 97.7 %.
    const QStringList slopes{QStringLiteral("4.5427"), QStringLiteral("4.49"),
                             QStringLiteral("4.44")};
    for (qsizetype i = 0; i < slopes.size(); ++i) {
        // The clock moves before the second and the third Save only, which puts the first and the
        // last 14 days apart.
        if (i > 0)
            f.clock.current = f.clock.current.addDays(7);
        control<QLineEdit>(*cal, "txtSlope")->setText(slopes[i]);
        QTest::mouseClick(control<QPushButton>(*cal, "Command1"), Qt::LeftButton);
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));
    }
    // Counted at once; projected once the history was read off the window's thread.
    QTRY_VERIFY_WITH_TIMEOUT(payload().contains("life") &&
                                 payload().value("usage").toObject().value("calibrations") == 3,
                             RealTimeMarginMs);
    const QJsonObject life = payload().value("life").toObject();
    QCOMPARE(life.value("calibrations").toInt(), 3);
    QCOMPARE(QDateTime::fromString(life.value("first").toString(), Qt::ISODateWithMs)
                 .daysTo(QDateTime::fromString(life.value("last").toString(), Qt::ISODateWithMs)),
             14);
    const QJsonObject slope = life.value("slope").toObject();
    QCOMPARE(slope.value("confidence").toString(), QStringLiteral("reasonable"));
    QVERIFY(slope.value("per_day").toDouble() < 0);
    // A missing or unreadable date gives an invalid QDate, which sorts before the valid ones, so
    // the comparison fails for that case too.
    const QDate warn = QDate::fromString(slope.value("warn_date").toString(), Qt::ISODate);
    QVERIFY2(warn > f.clock.current.date(), qPrintable(slope.value("warn_date").toString()));
    // Only the slope drifts here, the offset stays as it was, so the slope's warning date is also
    // the electrode's.
    QCOMPARE(life.value("warn_date").toString(), slope.value("warn_date").toString());
    QCOMPARE(payload().value("electrode").toString(), QStringLiteral("180312"));
    cal->close();
}

// The class with Q_OBJECT stands in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestCalPayload)
#include "tst_calpayload.moc"
