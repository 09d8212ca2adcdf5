// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm definitions as the settings keep them and a plant's file gives them:
// what is stored reads back the same in any locale, a file with a fault is
// refused with the fault named, and what an operator set aside survives a
// restart.
#include "alarms/alarmstore.h"
#include "app/commandline.h"
#include "settings/settings.h"
#include "testlocale.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Puts the given ini text into alarms.ini in the test's own directory and returns the path for a
// loader to open. The QFile is a local, so it is flushed and closed on return, before the caller
// reads the file. If the file cannot be opened, the path comes back empty.
QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("alarms.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(text);
    return path;
}
} // namespace

// Qt Test pairs a slot with its _data slot by name and runs it once per row, so the two must be
// renamed together. Each test makes its own temporary directory, so no file passes from one test
// or row to the next.
class TestAlarmStore : public QObject
{
    Q_OBJECT
private slots:
    void storedReadsBackTheSame_data();
    void storedReadsBackTheSame();
    void plantFileWithDefaults();
    void faultyFileRefused_data();
    void faultyFileRefused();
    void commandLineTakesTheFile();
    void setAsideSurvivesARestart();
    void chatterLimitsFromTheStore_data();
    void chatterLimitsFromTheStore();
};

void TestAlarmStore::storedReadsBackTheSame_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("de_DE") << "de_DE";
    QTest::newRow("sv_SE") << "sv_SE";
}

// Takes the definitions through save, the raw text on disk and a fresh load, then saves a smaller
// set over the same file. The raw text is checked as well because a writer and a reader that both
// used the locale's comma would agree with each other and hide the mistake.
void TestAlarmStore::storedReadsBackTheSame()
{
    QFETCH(QString, locale);
    useLocale(QLocale(locale));
    QTemporaryDir dir;
    AlarmDefinitions defs;
    // The values are picked to show formatting trouble: 9.25 would be 9,25 in German or Swedish,
    // and 1234.5 would also gain a group separator. FlowLpm stands before PhMillivolts on purpose,
    // so that the order on loading can be told from the order on saving.
    defs.limits = {
        {Quantity::Ph, AlarmLimit::HH, 9.25, 0.05, 10s, 0s, AlarmPriority::High, true},
        {Quantity::Ph, AlarmLimit::L, 6.5, 0.125, 0s, 30s, AlarmPriority::Low, false},
        {Quantity::FlowLpm, AlarmLimit::LL, 0.1, 0.25, 60s, 5s, AlarmPriority::Medium, false},
        {Quantity::PhMillivolts, AlarmLimit::H, 1234.5, 3, 0s, 0s, AlarmPriority::Medium, false},
        {Quantity::TotalLiters, AlarmLimit::L, 12.5, 15, 600s, 0s, AlarmPriority::Low, false},
    };
    // The system array is indexed by SystemCondition. A different field is changed on each of
    // three conditions, so a field that is not stored shows up in the comparison.
    defs.system[int(SystemCondition::CommFault)].onDelay = 20s;
    defs.system[int(SystemCondition::Stale)].enabled = false;
    defs.system[int(SystemCondition::LineLost)].priority = AlarmPriority::Medium;
    const QString path = dir.filePath(QStringLiteral("qev.ini"));
    {
        // The block ends the writing store before the file is read, so what is loaded below comes
        // from disk and not from this object. An empty optional from save() means that it
        // succeeded.
        Settings store(path);
        saveAlarmDefinitions(store, defs);
        QCOMPARE(store.save(), std::nullopt);
    }
    // Numbers with a period in the file, whatever the locale: a plant's
    // file works on every station.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY2(text.contains("limit=9.25"), text.constData());
    QVERIFY(text.contains("deadband=0.125"));
    // Quantity::TotalLiters is stored under total_lph, not total_l; the latter is refused as a
    // section name in the faulty rows.
    QVERIFY(text.contains("[alarm.total_lph_l]"));
    const AlarmLoadResult loaded = loadAlarmDefinitions(Settings(path));
    QCOMPARE(loaded.error, QString());
    QVERIFY(loaded.definitions);
    // Read back in the order of the quantities, from the top.
    AlarmDefinitions expected = defs;
    // Saved as pH HH, pH L, flow, millivolts, total; the millivolts, saved fourth, come back
    // third, ahead of the flow.
    expected.limits = {defs.limits[0], defs.limits[1], defs.limits[3], defs.limits[2],
                       defs.limits[4]};
    QVERIFY(*loaded.definitions == expected);

    // Saving a smaller set forgets the limits taken away.
    {
        // Opens the file that already holds five limits. Writing the one remaining limit is not
        // enough: the sections of the other four must go, or they would come back as alarms on the
        // next load.
        Settings store(path);
        AlarmDefinitions fewer;
        fewer.limits = {defs.limits[1]};
        saveAlarmDefinitions(store, fewer);
        QCOMPARE(store.save(), std::nullopt);
    }
    QCOMPARE(loadAlarmDefinitions(Settings(path)).definitions->limits,
             QList<LimitDefinition>{defs.limits[1]});
}

void TestAlarmStore::plantFileWithDefaults()
{
    useLocale();
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[alarm.therm1_h]\n"
                                        "limit=80\n"
                                        "priority=high\n"
                                        "[alarm.flow_lpm_ll]\n"
                                        "limit=0.2\n"
                                        "on-delay=30\n"
                                        "[alarm.comm]\n"
                                        "on-delay=15\n");
    const AlarmLoadResult loaded = loadAlarmDefinitionsFromFile(path);
    QCOMPARE(loaded.error, QString());
    const AlarmDefinitions &d = *loaded.definitions;
    QCOMPARE(d.limits.size(), 2);
    // What a file leaves out is the quantity's default.
    QCOMPARE(d.limits[0].quantity, Quantity::Therm1);
    QCOMPARE(d.limits[0].deadband, defaultDeadband(Quantity::Therm1));
    QCOMPARE(d.limits[0].priority, AlarmPriority::High);
    QCOMPARE(d.limits[1].quantity, Quantity::FlowLpm);
    QCOMPARE(d.limits[1].limit, AlarmLimit::LL);
    // The file gives this alarm no deadband, so 0.25 is the default for FlowLpm written out as a
    // number; a changed default has to be changed here too.
    QCOMPARE(d.limits[1].deadband, 0.25);
    QCOMPARE(d.limits[1].onDelay, 30s);
    QCOMPARE(d.limits[1].priority, AlarmPriority::Medium);
    QCOMPARE(d.system[int(SystemCondition::CommFault)].onDelay, 15s);
    // Defaults are filled in key by key: the section sets only on-delay, and the priority beside
    // it keeps its default of high.
    QCOMPARE(d.system[int(SystemCondition::CommFault)].priority, AlarmPriority::High);
    // A system alarm the file does not mention keeps its whole default. The index 1 is Stale's
    // place in the default array, so it must follow if the conditions are reordered.
    QCOMPARE(d.system[int(SystemCondition::Stale)], AlarmDefinitions::defaultSystem()[1]);
}

// The messages are compared whole, so a new quantity, system alarm or key means editing the lists
// in these rows. Lines count from 1 and include the section header. Only unknown names carry a
// line number here; bad values and a missing limit are named by section.
void TestAlarmStore::faultyFileRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("no such alarm")
        << QByteArray("[alarm.ph_hhh]\nlimit=9\n")
        << "line 1: [alarm.ph_hhh]: no such alarm (a limit is <quantity>_<hh|h|l|ll>, quantities: "
           "ph, ph_mv, therm1 to therm3, flow_hz, flow_lpm, total_lph; a system alarm is comm, "
           "stale, line_lost, log_stopped, publish_dropping, journal_failed, calibration_due, "
           "frozen)";
    // The total's limits are on how fast it grows, by a key of their own.
    QTest::newRow("a limit on the total's litres")
        << QByteArray("[alarm.total_l_h]\nlimit=9\n")
        << "line 1: [alarm.total_l_h]: no such alarm (a limit is <quantity>_<hh|h|l|ll>, "
           "quantities: ph, ph_mv, therm1 to therm3, flow_hz, flow_lpm, total_lph; a system alarm "
           "is comm, stale, line_lost, log_stopped, publish_dropping, journal_failed, "
           "calibration_due, frozen)";
    QTest::newRow("a limit on the pH temperature")
        << QByteArray("[alarm.temperature_ph_h]\nlimit=9\n")
        << "line 1: [alarm.temperature_ph_h]: no such alarm (a limit is <quantity>_<hh|h|l|ll>, "
           "quantities: ph, ph_mv, therm1 to therm3, flow_hz, flow_lpm, total_lph; a system alarm "
           "is comm, stale, line_lost, log_stopped, publish_dropping, journal_failed, "
           "calibration_due, frozen)";
    QTest::newRow("a misspelt key")
        << QByteArray("[alarm.ph_h]\nlimit=9\ndeadbnd=0.1\n")
        << "line 3: [alarm.ph_h] deadbnd: no such key (limit, deadband, on-delay, off-delay, "
           "priority, latching)";
    QTest::newRow("no limit") << QByteArray("[alarm.ph_h]\npriority=low\n")
                              << "[alarm.ph_h]: no limit= given";
    // The quotes keep 8,5 together as one value, which then fails as a number; the message shows
    // it without the quotes.
    QTest::newRow("a decimal comma")
        << QByteArray("[alarm.ph_h]\nlimit=\"8,5\"\n") << "[alarm.ph_h] limit=8,5: not a number";
    // Unquoted, the comma makes two values of it; the message still shows what was written.
    QTest::newRow("a decimal comma unquoted")
        << QByteArray("[alarm.ph_h]\nlimit=8,5\n") << "[alarm.ph_h] limit=8,5: not a number";
    QTest::newRow("a priority unknown")
        << QByteArray("[alarm.ph_h]\nlimit=8.5\npriority=urgent\n")
        << "[alarm.ph_h] priority=urgent: the priority is high, medium or low";
    QTest::newRow("seconds with a fraction") << QByteArray("[alarm.comm]\non-delay=2.5\n")
                                             << "[alarm.comm] on-delay=2.5: not whole seconds";
    // The gap between H at 8 and L at 7 is 1, and a deadband of 2 does not fit in it. Each section
    // is valid alone, so this fault only shows once both limits are known.
    QTest::newRow("deadband too wide")
        << QByteArray("[alarm.ph_h]\nlimit=8\ndeadband=2\n[alarm.ph_l]\nlimit=7\n")
        << "[alarm.ph_h] pH H: the deadband must be smaller than the gap between the limits (1).";
    // A key that is right for a limit alarm is still refused here, since a system alarm takes a
    // shorter list of keys.
    QTest::newRow("system alarm with a limit key")
        << QByteArray("[alarm.line_lost]\nlimit=3\n")
        << "line 2: [alarm.line_lost] limit: no such key (enabled, on-delay, priority)";
}

void TestAlarmStore::faultyFileRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    useLocale();
    QTemporaryDir dir;
    // One fault refuses the whole file: no definitions are returned, not even the sections that
    // could be read.
    const AlarmLoadResult loaded = loadAlarmDefinitionsFromFile(writeFile(dir, text));
    QVERIFY(!loaded.definitions);
    QCOMPARE(loaded.error, error);
}

void TestAlarmStore::commandLineTakesTheFile()
{
    useLocale();
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[alarm.ph_l]\nlimit=6.5\nlatching=yes\n");
    // The first item stands for the program name, as in argv. The file is read during parsing, so
    // the result holds the definitions themselves and not the path.
    const ParsedCommandLine parsed =
        parseCommandLine({QStringLiteral("qev"), QStringLiteral("--alarms"), path});
    QCOMPARE(parsed.error, QString());
    QVERIFY(parsed.line.alarms);
    QCOMPARE(parsed.line.alarms->limits.size(), 1);
    QVERIFY(parsed.line.alarms->limits[0].latching);
    QCOMPARE(parsed.line.alarms->limits[0].value, 6.5);
}

void TestAlarmStore::setAsideSurvivesARestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qev.ini"));
    // The reason with a comma matters because an unquoted comma in an ini file splits a value in
    // two. The times carry 250 and 500 ms to show that milliseconds survive. line_lost has no
    // reading, and its empty value must come back empty, not as 0.
    const QList<HeldAlarm> held{
        {QStringLiteral("ph_h"), AlarmState::Shelved,
         QDateTime(QDate(2027, 1, 2), QTime(4, 15, 0, 250), Qt::UTC),
         QStringLiteral("probe swap, back soon")},
        {QStringLiteral("comm_flow"), AlarmState::OutOfService, {}, QStringLiteral("gauge out")},
        {QStringLiteral("stale_ph"), AlarmState::OutOfService, {}, QString()},
        // Waiting for an operator: since when, the value, latched.
        {QStringLiteral("therm1_h"),
         AlarmState::ActiveUnacknowledged,
         {},
         {},
         QDateTime(QDate(2027, 1, 2), QTime(3, 1, 2, 500), Qt::UTC),
         31.25,
         false},
        {QStringLiteral("ph_l"),
         AlarmState::ActiveUnacknowledged,
         {},
         {},
         QDateTime(QDate(2027, 1, 2), QTime(3, 2, 0), Qt::UTC),
         6.125,
         true},
        {QStringLiteral("flow_hz_ll"),
         AlarmState::ReturnedUnacknowledged,
         {},
         {},
         QDateTime(QDate(2027, 1, 2), QTime(3, 3, 0), Qt::UTC),
         1234.5,
         false},
        {QStringLiteral("line_lost"),
         AlarmState::ActiveUnacknowledged,
         {},
         {},
         QDateTime(QDate(2027, 1, 2), QTime(3, 4, 0), Qt::UTC),
         std::nullopt,
         false},
    };
    {
        Settings store(path);
        saveHeldAlarms(store, held);
        QCOMPARE(store.save(), std::nullopt);
    }
    // The order of loading is not part of what is promised, so both lists are sorted by tag before
    // they are compared. The tags are unique, which leaves only one possible order.
    QList<HeldAlarm> back = loadHeldAlarms(Settings(path));
    std::sort(back.begin(), back.end(),
              [](const HeldAlarm &a, const HeldAlarm &b) { return a.tag < b.tag; });
    QList<HeldAlarm> sorted = held;
    std::sort(sorted.begin(), sorted.end(),
              [](const HeldAlarm &a, const HeldAlarm &b) { return a.tag < b.tag; });
    QCOMPARE(back, sorted);
    // Nothing set aside any more: nothing read back.
    {
        // Saving an empty list over the seven stored alarms must remove them; otherwise an alarm
        // already put back in service would be set aside again at the next start.
        Settings store(path);
        saveHeldAlarms(store, {});
        QCOMPARE(store.save(), std::nullopt);
    }
    QVERIFY(loadHeldAlarms(Settings(path)).isEmpty());
}

void TestAlarmStore::chatterLimitsFromTheStore_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("raises");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("quiet");
    QTest::newRow("none stored: 3 in 1 min, quiet 5 min") << QByteArray() << 3 << 1 << 5;
    QTest::newRow("all three")
        << QByteArray("[Alarm%20chattering]\nraises=5\nminutes=2\nquiet%20minutes=10\n") << 5 << 2
        << 10;
    // Each limit falls back by itself: raises=0 is a number but not a usable one and gives 3,
    // minutes=x is no number and gives 1, while the valid 7 quiet minutes are kept.
    QTest::newRow("one unusable keeps its default")
        << QByteArray("[Alarm%20chattering]\nraises=0\nminutes=x\nquiet%20minutes=7\n") << 3 << 1
        << 7;
}

void TestAlarmStore::chatterLimitsFromTheStore()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, raises);
    QFETCH(int, minutes);
    QFETCH(int, quiet);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qev.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    // Closing flushes the text to disk; without it Settings could open a file that is still empty
    // and return the defaults.
    f.close();
    // The outer parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    QCOMPARE(loadChatterLimits(Settings(path)),
             (ChatterLimits{raises, std::chrono::minutes(minutes), std::chrono::minutes(quiet)}));
}

// Runs with a QCoreApplication and needs no display; a test here that used widgets would need
// QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestAlarmStore)
#include "tst_alarmstore.moc"
