// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program's alarms over the module simulator, unattended: a limit
// crossed by a real reading, a module that falls silent or sends what cannot
// be read (its communication alarm after the on-delay, the stale values it
// leaves suppressed), the channels switched on at start, and every
// transition in the journal.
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

// Every transition the engine makes, as "tag event".
struct Transitions
{
    explicit Transitions(AlarmEngine &engine)
    {
        QObject::connect(&engine, &AlarmEngine::transition, &engine,
                         [this](const AlarmTransition &t) {
                             seen << t.tag + u' ' + AlarmNames::eventName(t.event);
                         });
    }
    QStringList of(const QString &prefix) const
    {
        QStringList only;
        for (const QString &t : seen) {
            if (t.startsWith(prefix))
                only << t;
        }
        return only;
    }
    QStringList seen;
};

// Waits for the polling timer's next few ticks: where nothing is to happen
// meanwhile, they give it every chance to.
bool waitCycles(Monitor &m, int cycles)
{
    const QDateTime from = m.model().lastTick();
    return QTest::qWaitFor(
        [&] { return m.model().lastTick() >= from.addMSecs(qint64(cycles) * 1000 - 100); },
        (cycles + 10) * 1000);
}

} // namespace

class TestAlarmsModsim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void silentModuleAndLimitThroughTheProgram();
    void unusableRepliesAreOneCommunicationFault_data();
    void unusableRepliesAreOneCommunicationFault();
    void channelsSwitchedOnOneByOneAreNotStale();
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
    Transitions transitions(m.alarms());
    QCOMPARE(sim.command(QStringLiteral("fault 6 silent")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(m.model().moduleFault(Module::Ph), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m.model().stale(Quantity::Ph), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(m, "comm_ph"), AlarmState::ActiveUnacknowledged, 30000);
    // Its values are stale, but that is the communication fault's alarm.
    QVERIFY(m.model().stale(Quantity::PhMillivolts));
    QCOMPARE(stateOf(m, "stale_ph"), AlarmState::Normal);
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
    QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::Ph), 20000);
    QCOMPARE(transitions.of(QStringLiteral("stale_")), QStringList());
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

void TestAlarmsModsim::unusableRepliesAreOneCommunicationFault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no number") << "nonumber";
    QTest::newRow("short") << "short";
}

void TestAlarmsModsim::unusableRepliesAreOneCommunicationFault()
{
    // The module answers, but nothing it says is a value: for the program
    // that is a module in communication fault, in bursts as on a bad line.
    QFETCH(QString, fault);
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater,
                    WindowFixture::RealPort};
    w.monitor.setUnattendedForRun();
    w.monitor.start();
    for (const char *name : Channels)
        w.ctl<TwoStateButton>(name)->setValue(true);
    Monitor &m = w.monitor;
    QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::Therm1) && m.model().fresh(Quantity::Ph),
                             20000);
    Transitions transitions(m.alarms());

    for (int burst = 0; burst < 2; ++burst) {
        QCOMPARE(sim.command(QStringLiteral("fault 6 ") + fault), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(m, "comm_ph"), AlarmState::ActiveUnacknowledged, 30000);
        QVERIFY(m.model().stale(Quantity::PhMillivolts));
        QVERIFY(waitCycles(m, 2));
        QCOMPARE(sim.command(QStringLiteral("fault 6 none")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(m, "comm_ph") != AlarmState::ActiveUnacknowledged, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::Ph), 20000);
        QVERIFY(waitCycles(m, 2));
    }
    // One alarm a burst, and nothing of its stale values.
    QCOMPARE(
        transitions.of(QStringLiteral("comm_ph")),
        (QStringList{"comm_ph raised", "comm_ph returned", "comm_ph raised", "comm_ph returned"}));
    QCOMPARE(transitions.of(QStringLiteral("stale_")), QStringList());
    QCOMPARE(stateOf(m, "comm_flow"), AlarmState::Normal);
}

void TestAlarmsModsim::channelsSwitchedOnOneByOneAreNotStale()
{
    // As an operator starts the watch: one channel, then the next once it
    // shows its values. Each gets its first cycles before its values count
    // as stale, the pH the cycle more it needs once the thermistors come.
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    WindowFixture w{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater,
                    WindowFixture::RealPort};
    w.monitor.setUnattendedForRun();
    w.monitor.start();
    Monitor &m = w.monitor;
    Transitions transitions(m.alarms());
    w.ctl<TwoStateButton>("cwbFlow")->setValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::FlowHz), 20000);
    w.ctl<TwoStateButton>("cwbPh")->setValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::Ph), 20000);
    QVERIFY(waitCycles(m, 1));
    w.ctl<TwoStateButton>("cwbTherm")->setValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::Therm1) && m.model().fresh(Quantity::Ph),
                             20000);
    QVERIFY(waitCycles(m, MonitorModel::FreshCycles + 2));
    QCOMPARE(transitions.seen, QStringList());

    // Off and on again later, with its last value long gone: the same.
    w.ctl<TwoStateButton>("cwbPh")->setValue(false);
    QVERIFY(waitCycles(m, MonitorModel::FreshCycles + 2));
    w.ctl<TwoStateButton>("cwbPh")->setValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(m.model().fresh(Quantity::Ph), 20000);
    QVERIFY(waitCycles(m, MonitorModel::FreshCycles + 2));
    QCOMPARE(transitions.seen, QStringList());
}

QTEST_MAIN(TestAlarmsModsim)
#include "tst_alarmsmodsim.moc"
