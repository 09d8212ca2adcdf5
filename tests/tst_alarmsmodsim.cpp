// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program's alarms over the module simulator, unattended: a limit
// crossed by a real reading, a module that falls silent (its communication
// alarm after the on-delay, its values stale), and every transition in the
// journal.
#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "csvline.h"
#include "measure/monitormodel.h"
#include "modsimprocess.h"
#include "testlocale.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr const char *Channels[] = {"cwbFlow", "cwbPh", "cwbTherm"};

AlarmState stateOf(Monitor &m, const char *tag)
{
    const auto s = m.alarms().status(QString::fromLatin1(tag));
    return s ? s->state : AlarmState::Normal;
}

// The journal's rows, each as its items, from every month's file.
QList<QStringList> journalRows(const QString &folder)
{
    QList<QStringList> rows;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (!line.endsWith('\r'))
                continue;
            line.chop(1);
            if (const auto fields = parseCsvLine(QString::fromUtf8(line)))
                rows << *fields;
        }
    }
    return rows;
}

} // namespace

class TestAlarmsModsim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void silentModuleAndLimitThroughTheProgram();
};

void TestAlarmsModsim::silentModuleAndLimitThroughTheProgram()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater,
                    WindowFixture::RealPort};
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Therm1, AlarmLimit::H, 30, 1, 0s, 0s, AlarmPriority::High, false}};
    w.monitor.setAlarmDefinitionsForRun(defs);
    w.monitor.setUnattendedForRun();
    w.monitor.start();
    for (const char *name : Channels)
        w.ctl<TwoStateButton>(name)->setValue(true);
    Monitor &m = w.monitor;
    // The pH counts as fresh once it was computed at a fresh temperature:
    // the cycle after the thermistor's first reading.
    QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::Therm1) && m.model().fresh(Quantity::Ph),
                             20000);
    QCOMPARE(stateOf(m, "therm1_h"), AlarmState::Normal);

    // A real reading beyond the limit raises it.
    QCOMPARE(sim.command(QStringLiteral("value 1 31")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(m, "therm1_h"), AlarmState::ActiveUnacknowledged, 20000);

    // The pH module goes silent: the model marks it in fault at once, the
    // alarm follows only after the on-delay; its values go stale.
    QDateTime faultSince;
    connect(&m.model(), &MonitorModel::moduleFaultChanged, this,
            [&faultSince](Module module, bool fault) {
                if (module == Module::Ph && fault && !faultSince.isValid())
                    faultSince = QDateTime::currentDateTimeUtc();
            });
    QCOMPARE(sim.command(QStringLiteral("fault 6 silent")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(m.model().moduleFault(Module::Ph), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(m, "stale_ph"), AlarmState::ActiveUnacknowledged, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(m, "comm_ph"), AlarmState::ActiveUnacknowledged, 30000);
    const QDateTime raisedAt = m.alarms().status(QStringLiteral("comm_ph"))->since;
    QVERIFY2(faultSince.msecsTo(raisedAt) >= 4900,
             qPrintable(
                 QStringLiteral("raised %1 ms after the fault").arg(faultSince.msecsTo(raisedAt))));
    // Other modules answer: their alarms stay normal.
    QCOMPARE(stateOf(m, "comm_flow"), AlarmState::Normal);
    QCOMPARE(stateOf(m, "stale_therm1"), AlarmState::Normal);

    // It answers again: returned, waiting for an acknowledgement.
    QCOMPARE(sim.command(QStringLiteral("fault 6 none")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(m, "comm_ph"), AlarmState::ReturnedUnacknowledged, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(m, "stale_ph"), AlarmState::ReturnedUnacknowledged, 20000);
    // Nothing of this asked anything of anyone.
    QVERIFY2(w.dialogs.messageTexts().isEmpty(), qPrintable(w.dialogs.messageTexts().join(u'\n')));

    // Each of those transitions is in the journal, in order, by tag.
    const QString folder = w.settings.dir.filePath(QStringLiteral("alarms"));
    const auto events = [&folder](const QString &tag) {
        QStringList seen;
        for (const QStringList &r : journalRows(folder)) {
            if (r[1] == tag)
                seen << r[2] + QStringLiteral(" > ") + r[4];
        }
        return seen;
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        events(QStringLiteral("comm_ph")),
        (QStringList{"raised > active unacknowledged", "returned > returned unacknowledged"}),
        10000);
    QStringList therm = events(QStringLiteral("therm1_h"));
    QCOMPARE(therm.value(0), QStringLiteral("raised > active unacknowledged"));
    const QList<QStringList> rows = journalRows(folder);
    for (const QStringList &r : rows) {
        if (r[1] == QLatin1String("therm1_h")) {
            QCOMPARE(r[5], QStringLiteral("31"));
            QCOMPARE(r[6], QStringLiteral("30"));
            break;
        }
    }
}

QTEST_MAIN(TestAlarmsModsim)
#include "tst_alarmsmodsim.moc"
