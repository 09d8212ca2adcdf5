// SPDX-License-Identifier: GPL-3.0-or-later
// The horn through the real program: its sound counted through the seam, its
// repeats timed on the fake clock, Silence pressed in the real alarm list.
#include "alarms/alarmengine.h"
#include "settings/settings.h"
#include "testlocale.h"
#include "ui/alarms/alarmlistwindow.h"
#include "windowfixture.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

AlarmDefinitions limits()
{
    AlarmDefinitions defs;
    defs.limits = {
        {Quantity::Ph, AlarmLimit::H, 8.5, 0.05, 0s, 0s, AlarmPriority::High, false},
        {Quantity::Therm1, AlarmLimit::H, 30, 1, 0s, 0s, AlarmPriority::Medium, false},
        {Quantity::Therm2, AlarmLimit::H, 30, 1, 0s, 0s, AlarmPriority::Low, false},
    };
    return defs;
}

struct Horn
{
    explicit Horn(AlarmPriority chosen = AlarmPriority::High)
        : w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater)
    {
        w.monitor.setAlarmDefinitionsForRun(limits());
        w.monitor.setBell([this] { ++bells; });
        w.monitor.start();
        horn().setSound([this] { ++sounds; });
        horn().setCheckInterval(5ms);
        horn().setOptions({.on = true, .priority = chosen, .repeat = 5s});
    }
    StationHorn &horn() { return w.monitor.horn(); }
    AlarmEngine &alarms() { return w.monitor.alarms(); }
    void reading(Quantity q, double v) { alarms().readingAccepted(q, v); }
    void pass(std::chrono::milliseconds t)
    {
        w.clock.current = w.clock.current.addMSecs(t.count());
    }
    // Time passed and the horn given many looks at the clock: nothing new.
    bool staysAt(int count)
    {
        QTest::qWait(60);
        return sounds == count;
    }
    WindowFixture w;
    int sounds = 0;
    int bells = 0;
};

} // namespace

class TestHorn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void repeatsUntilAcknowledged();
    void stopsWhenTheConditionGoesUnacknowledged();
    void silenceLastsUntilTheNextNewAlarm();
    void soundsOnlyForTheChosenPriorities_data();
    void soundsOnlyForTheChosenPriorities();
    void offUnlessSwitchedOnAndStoredOptionsRead();
    void soundIsBuiltIn();
};

void TestHorn::repeatsUntilAcknowledged()
{
    Horn h;
    h.reading(Quantity::Ph, 8.7);
    QTRY_COMPARE(h.sounds, 1);
    h.pass(4900ms);
    QVERIFY(h.staysAt(1));
    h.pass(100ms);
    QTRY_COMPARE(h.sounds, 2);
    h.pass(5s);
    QTRY_COMPARE(h.sounds, 3);
    // Acknowledged by keyboard in the list: quiet, though still in alarm.
    h.w.monitor.showAlarmList();
    AlarmListWindow *list = h.w.monitor.alarmList();
    QVERIFY(list);
    h.w.win.show();
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    QTest::keyClick(list->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(h.alarms().status(QStringLiteral("ph_h"))->state, AlarmState::ActiveAcknowledged);
    h.pass(20s);
    QVERIFY(h.staysAt(3));
}

void TestHorn::stopsWhenTheConditionGoesUnacknowledged()
{
    Horn h;
    h.reading(Quantity::Ph, 8.7);
    QTRY_COMPARE(h.sounds, 1);
    h.reading(Quantity::Ph, 7.0);
    QCOMPARE(h.alarms().status(QStringLiteral("ph_h"))->state, AlarmState::ReturnedUnacknowledged);
    h.pass(20s);
    QVERIFY(h.staysAt(1));
}

void TestHorn::silenceLastsUntilTheNextNewAlarm()
{
    Horn h(AlarmPriority::Medium);
    h.alarms().setChatterLimits({100, 1min, 5min});
    h.reading(Quantity::Ph, 8.7);
    QTRY_COMPARE(h.sounds, 1);
    h.w.monitor.showAlarmList();
    h.w.win.show();
    h.w.monitor.alarmList()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.w.monitor.alarmList()));
    QTest::keyClick(h.w.monitor.alarmList()->windowHandle(), Qt::Key_M, Qt::ControlModifier);
    QVERIFY(h.horn().silenced());
    h.pass(20s);
    QVERIFY(h.staysAt(1));
    // The silenced one back again is no new alarm.
    h.reading(Quantity::Ph, 8.0);
    h.reading(Quantity::Ph, 8.7);
    h.pass(6s);
    QVERIFY(h.staysAt(1));
    // A new one sounds at once, and the horn repeats again for all.
    h.reading(Quantity::Therm1, 31);
    QTRY_COMPARE(h.sounds, 2);
    QVERIFY(!h.horn().silenced());
    QVERIFY(h.alarms().acknowledge(QStringLiteral("therm1_h"), QStringLiteral("op")));
    h.pass(5s);
    QTRY_COMPARE(h.sounds, 3); // ph_h still waits
}

void TestHorn::soundsOnlyForTheChosenPriorities_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("sounds");
    const int ph = int(Quantity::Ph);         // high
    const int therm1 = int(Quantity::Therm1); // medium
    const int therm2 = int(Quantity::Therm2); // low
    QTest::newRow("high chosen, high") << int(AlarmPriority::High) << ph << true;
    QTest::newRow("high chosen, medium") << int(AlarmPriority::High) << therm1 << false;
    QTest::newRow("high chosen, low") << int(AlarmPriority::High) << therm2 << false;
    QTest::newRow("medium chosen, high") << int(AlarmPriority::Medium) << ph << true;
    QTest::newRow("medium chosen, medium") << int(AlarmPriority::Medium) << therm1 << true;
    QTest::newRow("medium chosen, low") << int(AlarmPriority::Medium) << therm2 << false;
    QTest::newRow("low chosen, low") << int(AlarmPriority::Low) << therm2 << true;
}

void TestHorn::soundsOnlyForTheChosenPriorities()
{
    QFETCH(int, chosen);
    QFETCH(int, quantity);
    QFETCH(bool, sounds);
    Horn h{AlarmPriority(chosen)};
    h.reading(Quantity(quantity), 31);
    QVERIFY(h.alarms().anyUnacknowledged());
    // The bell once for what the horn leaves alone; never both.
    QCOMPARE(h.bells, sounds ? 0 : 1);
    if (sounds) {
        QTRY_COMPARE(h.sounds, 1);
        h.pass(5s);
        QTRY_COMPARE(h.sounds, 2);
    } else {
        h.pass(10s);
        QVERIFY(h.staysAt(0));
    }
}

void TestHorn::offUnlessSwitchedOnAndStoredOptionsRead()
{
    {
        Horn h;
        h.horn().setOptions(StationHorn::stored());
        QVERIFY(!h.horn().options().on);
        QCOMPARE(h.horn().options().priority, AlarmPriority::High);
        h.reading(Quantity::Ph, 8.7);
        h.pass(10s);
        QVERIFY(h.staysAt(0));
        QCOMPARE(h.bells, 1); // the bell as ever
    }
    TempSettings temp;
    Settings store;
    store.setValue(SettingKeys::HornOn, true);
    store.setValue(SettingKeys::HornPriority, QStringLiteral("medium"));
    store.setValue(SettingKeys::HornRepeatSeconds, 3);
    QVERIFY(!store.save());
    const StationHorn::Options o = StationHorn::stored();
    QVERIFY(o.on);
    QCOMPARE(o.priority, AlarmPriority::Medium);
    QCOMPARE(o.repeat, std::chrono::milliseconds(3s));
}

void TestHorn::soundIsBuiltIn()
{
    // What QSoundEffect plays where there is a sound device.
    QFile wav(QStringLiteral(":/horn.wav"));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QByteArray head = wav.read(44);
    QCOMPARE(head.left(4), QByteArray("RIFF"));
    QCOMPARE(head.mid(8, 8), QByteArray("WAVEfmt "));
    QVERIFY(wav.size() > 10'000); // a sound, not a click
}

QTEST_MAIN(TestHorn)
#include "tst_horn.moc"
