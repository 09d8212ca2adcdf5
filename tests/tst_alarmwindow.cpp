// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms on the screen, through the real window: the status-bar lamp,
// the list and its buttons by mouse and by keyboard, the read-out frames,
// the bell, the list coming up by itself, and the Alarms window's checks.
#include "alarms/alarmengine.h"
#include "alarms/alarmstore.h"
#include "publish/publishoptions.h"
#include "queuefolder.h"
#include "settings/settings.h"
#include "testlocale.h"
#include "ui/alarms/alarmdefinitionswindow.h"
#include "ui/alarms/alarmindicator.h"
#include "ui/alarms/alarmlistwindow.h"
#include "ui/widgets/readoutlabel.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

AlarmDefinitions limits()
{
    AlarmDefinitions defs;
    defs.limits = {
        {Quantity::Ph, AlarmLimit::H, 8.5, 0.05, 0s, 0s, AlarmPriority::High, false},
        {Quantity::Therm1, AlarmLimit::H, 30, 1, 0s, 0s, AlarmPriority::Low, false},
    };
    return defs;
}

struct Screen
{
    Screen() : w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater)
    {
        w.monitor.setAlarmDefinitionsForRun(limits());
        w.monitor.setBell([this] { ++bells; });
        w.monitor.start();
    }
    AlarmEngine &alarms() { return w.monitor.alarms(); }
    // A reading a second after the last thing that happened.
    void reading(Quantity q, double v)
    {
        w.clock.current = w.clock.current.addSecs(1);
        alarms().readingAccepted(q, v);
    }
    AlarmState state(const char *tag) { return alarms().status(QString::fromLatin1(tag))->state; }
    AlarmIndicator &indicator() { return w.monitor.alarmIndicator(); }
    WindowFixture w;
    int bells = 0;
};

} // namespace

class TestAlarmWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void lampAndFramesFollowTheAlarms();
    void acknowledgeByMouse();
    void acknowledgeByKeyboard();
    void keysActOnTheTopRowUntilTheOperatorChooses();
    void bellOncePerNewAlarmUntilSilenced();
    void chatteringShownInTheList();
    void listComesUpForHighPriorityWhenAttended_data();
    void listComesUpForHighPriorityWhenAttended();
    void definitionsWindowChecksEachField();
    void windowKeepsItsWidth();
    void listComesUpBesideTheMainWindow();
    void badStoredGroupLeftOutAndTold_data();
    void badStoredGroupLeftOutAndTold();
};

void TestAlarmWindow::lampAndFramesFollowTheAlarms()
{
    Screen s;
    auto *ph = s.w.ctl<ReadoutLabel>("lblpH");
    auto *therm1 = s.w.ctl<ReadoutLabel>("lblTherm1");
    QCOMPARE(s.indicator().lamp(), AlarmIndicator::Lamp::None);
    QCOMPARE(s.indicator().lampColor(), QColor(0x90, 0x90, 0x90));
    QVERIFY(!ph->alarmColor().isValid());
    // In the status bar beside the broker light, reached by Tab.
    QCOMPARE(s.indicator().parentWidget(), s.w.win.statusBar());
    QCOMPARE(s.indicator().focusPolicy(), Qt::StrongFocus);

    s.reading(Quantity::Ph, 8.7);
    QCOMPARE(s.indicator().lamp(), AlarmIndicator::Lamp::Unanswered);
    QCOMPARE(s.indicator().count(), 1);
    QCOMPARE(ph->alarmColor(), priorityColor(AlarmPriority::High));
    QVERIFY(!therm1->alarmColor().isValid());
    // Flashing: the lamp goes dark and lit again while it waits.
    const QColor lit = s.indicator().lampColor();
    QTRY_VERIFY(s.indicator().lampColor() != lit);
    QTRY_COMPARE(s.indicator().lampColor(), lit);

    QVERIFY(s.alarms().acknowledge(QStringLiteral("ph_h"), QStringLiteral("op")));
    QCOMPARE(s.indicator().lamp(), AlarmIndicator::Lamp::Active);
    QCOMPARE(s.indicator().lampColor(), lit);
    s.reading(Quantity::Therm1, 31);
    QCOMPARE(therm1->alarmColor(), priorityColor(AlarmPriority::Low));
    QCOMPARE(s.indicator().lamp(), AlarmIndicator::Lamp::Unanswered);
    QVERIFY(s.alarms().acknowledge(QStringLiteral("therm1_h"), QStringLiteral("op")));

    // Both set aside: yellow; their read-outs no longer framed.
    QVERIFY(s.alarms().shelve(QStringLiteral("ph_h"), 10min, {}, QStringLiteral("op")));
    QVERIFY(s.alarms().removeFromService(QStringLiteral("therm1_h"), {}, QStringLiteral("op")));
    QCOMPARE(s.indicator().lamp(), AlarmIndicator::Lamp::Shelved);
    QCOMPARE(s.indicator().lampColor(), QColor(0xf0, 0xd0, 0x00));
    QVERIFY(!ph->alarmColor().isValid());
    QVERIFY(!therm1->alarmColor().isValid());

    QVERIFY(s.alarms().unshelve(QStringLiteral("ph_h"), QStringLiteral("op")));
    QVERIFY(s.alarms().returnToService(QStringLiteral("therm1_h"), QStringLiteral("op")));
    s.reading(Quantity::Ph, 7);
    s.reading(Quantity::Therm1, 20);
    s.alarms().acknowledgeAll(QStringLiteral("op"));
    QCOMPARE(s.indicator().lamp(), AlarmIndicator::Lamp::None);
}

void TestAlarmWindow::acknowledgeByMouse()
{
    Screen s;
    s.reading(Quantity::Therm1, 31); // low, the older
    s.reading(Quantity::Ph, 8.7);    // high
    s.w.win.show();
    QTest::mouseClick(&s.indicator(), Qt::LeftButton);
    AlarmListWindow *list = s.w.monitor.alarmList();
    QVERIFY(list && list->isVisible());
    QVERIFY(!list->isModal());
    // Highest priority first, whatever came first.
    QCOMPARE(list->shownTags(), (QStringList{"ph_h", "therm1_h"}));
    QTableWidget *table = list->table();
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("active unacknowledged"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("8.7"));
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("8.5"));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("high"));

    const QRect second = table->visualItemRect(table->item(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseClick(control<QPushButton>(*list, "cmdAcknowledge"), Qt::LeftButton);
    QCOMPARE(s.state("therm1_h"), AlarmState::ActiveAcknowledged);
    QCOMPARE(s.state("ph_h"), AlarmState::ActiveUnacknowledged);
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("active acknowledged"));

    QTest::mouseClick(control<QPushButton>(*list, "cmdAcknowledgeAll"), Qt::LeftButton);
    QCOMPARE(s.state("ph_h"), AlarmState::ActiveAcknowledged);
    // A second click on the lamp brings the same list forward.
    QTest::mouseClick(&s.indicator(), Qt::LeftButton);
    QCOMPARE(s.w.monitor.alarmList(), list);
    QCOMPARE(topLevels<AlarmListWindow>().size(), 1);

    // Out of service with a note, then back: active again, its condition there.
    list->setAskNote([](QWidget *, QString *note) {
        *note = QStringLiteral("probe removed");
        return true;
    });
    const QRect first = table->visualItemRect(table->item(0, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseClick(control<QPushButton>(*list, "cmdOutOfService"), Qt::LeftButton);
    QCOMPARE(s.state("ph_h"), AlarmState::OutOfService);
    QCOMPARE(s.alarms().status(QStringLiteral("ph_h"))->note, QStringLiteral("probe removed"));
    QCOMPARE(s.indicator().lamp(), AlarmIndicator::Lamp::Active); // therm1_h still in alarm
    const int row = int(list->shownTags().indexOf(QStringLiteral("ph_h")));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(row, 1)).center());
    QTest::mouseClick(control<QPushButton>(*list, "cmdBackInService"), Qt::LeftButton);
    QCOMPARE(s.state("ph_h"), AlarmState::ActiveUnacknowledged);
}

void TestAlarmWindow::acknowledgeByKeyboard()
{
    Screen s;
    s.reading(Quantity::Ph, 8.7);
    s.reading(Quantity::Therm1, 31);
    s.reading(Quantity::Ph, 8.0); // ph_h returned, unacknowledged
    s.w.win.show();
    QVERIFY(QTest::qWaitForWindowActive(&s.w.win));
    s.indicator().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&s.indicator(), Qt::Key_Space);
    AlarmListWindow *list = s.w.monitor.alarmList();
    QVERIFY(list && list->isVisible());
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    QCOMPARE(list->shownTags(), (QStringList{"ph_h", "therm1_h"}));

    // Down to the second row, Ctrl+K acknowledges it (keys through the
    // window, as the window system delivers them, so shortcuts apply).
    QTableWidget *table = list->table();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QTest::keyClick(list->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(s.state("therm1_h"), AlarmState::ActiveAcknowledged);
    QCOMPARE(s.state("ph_h"), AlarmState::ReturnedUnacknowledged);
    // Ctrl+Shift+K: all of them; the returned one is then gone from the list.
    QTest::keyClick(list->windowHandle(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(s.state("ph_h"), AlarmState::Normal);
    QCOMPARE(list->shownTags(), QStringList{"therm1_h"});

    // Ctrl+H: shelved for the time and with the note asked for.
    list->setAskShelf([](QWidget *, std::chrono::minutes *d, QString *note) {
        *d = 45min;
        *note = QStringLiteral("sensor swap");
        return true;
    });
    // The top row is the one chosen once the one chosen before has gone.
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QTest::keyClick(list->windowHandle(), Qt::Key_H, Qt::ControlModifier);
    const AlarmStatus shelved = *s.alarms().status(QStringLiteral("therm1_h"));
    QCOMPARE(shelved.state, AlarmState::Shelved);
    QCOMPARE(shelved.note, QStringLiteral("sensor swap"));
    QCOMPARE(shelved.since.secsTo(shelved.shelvedUntil), 45 * 60);
    QVERIFY(table->item(0, 2)->text().contains(QStringLiteral("sensor swap")));
}

void TestAlarmWindow::keysActOnTheTopRowUntilTheOperatorChooses()
{
    Screen s;
    s.reading(Quantity::Therm1, 31); // low, listed alone and so selected
    s.w.monitor.showAlarmList();
    AlarmListWindow *list = s.w.monitor.alarmList();
    QVERIFY(list);
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    s.reading(Quantity::Ph, 8.7); // high, above it
    QCOMPARE(list->shownTags(), (QStringList{"ph_h", "therm1_h"}));

    // The row the list had selected by itself is no choice of the operator's.
    QTest::keyClick(list->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(s.state("ph_h"), AlarmState::ActiveAcknowledged);
    QCOMPARE(s.state("therm1_h"), AlarmState::ActiveUnacknowledged);

    // Chosen by the operator, a row stays chosen when another comes above.
    s.reading(Quantity::Ph, 7.0); // ph_h normal again, gone from the list
    QCOMPARE(list->shownTags(), QStringList{"therm1_h"});
    QTableWidget *table = list->table();
    table->setFocus();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(0, 1)).center());
    s.reading(Quantity::Ph, 8.8);
    QCOMPARE(list->shownTags(), (QStringList{"ph_h", "therm1_h"}));
    QTest::keyClick(list->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(s.state("therm1_h"), AlarmState::ActiveAcknowledged);
    QCOMPARE(s.state("ph_h"), AlarmState::ActiveUnacknowledged);
}

void TestAlarmWindow::bellOncePerNewAlarmUntilSilenced()
{
    Screen s;
    // The bell under test, not chattering protection, which would hold ph_h
    // raised after its fourth raise in a minute.
    s.alarms().setChatterLimits({100, 1min, 5min});
    s.reading(Quantity::Ph, 8.7);
    QCOMPARE(s.bells, 1);
    s.reading(Quantity::Ph, 8.8); // still the same alarm
    QCOMPARE(s.bells, 1);
    s.reading(Quantity::Ph, 8.0);
    s.reading(Quantity::Ph, 8.7); // back again: a new alarm
    QCOMPARE(s.bells, 2);
    s.w.monitor.showAlarmList();
    QTest::mouseClick(control<QPushButton>(*s.w.monitor.alarmList(), "cmdSilence"), Qt::LeftButton);
    // Chattering after Silence stays quiet ...
    for (int i = 0; i < 3; ++i) {
        s.reading(Quantity::Ph, 8.0);
        s.reading(Quantity::Ph, 8.7);
    }
    QCOMPARE(s.bells, 2);
    // ... until an alarm that was not in alarm comes; then all ring again.
    s.reading(Quantity::Therm1, 31);
    QCOMPARE(s.bells, 3);
    s.reading(Quantity::Ph, 8.0);
    s.reading(Quantity::Ph, 8.7);
    QCOMPARE(s.bells, 4);
}

void TestAlarmWindow::chatteringShownInTheList()
{
    Screen s;
    s.w.monitor.showAlarmList();
    QTableWidget *table = s.w.monitor.alarmList()->table();
    int stateColumn = -1;
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->horizontalHeaderItem(c)->text() == QLatin1String("State"))
            stateColumn = c;
    }
    QVERIFY(stateColumn >= 0);
    for (int i = 0; i < 3; ++i) {
        s.reading(Quantity::Ph, 8.7);
        s.reading(Quantity::Ph, 8.0);
    }
    s.reading(Quantity::Ph, 8.7);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, stateColumn)->text(),
             QStringLiteral("active unacknowledged (chattering)"));
}

void TestAlarmWindow::listComesUpForHighPriorityWhenAttended_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("shown");
    QTest::newRow("attended, high") << false << int(Quantity::Ph) << true;
    QTest::newRow("attended, low") << false << int(Quantity::Therm1) << false;
    QTest::newRow("unattended, high") << true << int(Quantity::Ph) << false;
}

void TestAlarmWindow::listComesUpForHighPriorityWhenAttended()
{
    QFETCH(bool, unattended);
    QFETCH(int, quantity);
    QFETCH(bool, shown);
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    w.monitor.setAlarmDefinitionsForRun(limits());
    w.monitor.setBell([] {});
    if (unattended)
        w.monitor.setUnattendedForRun();
    w.monitor.start();
    w.monitor.alarms().readingAccepted(Quantity(quantity), 99);
    AlarmListWindow *list = w.monitor.alarmList();
    QCOMPARE(list && list->isVisible(), shown);
    if (shown)
        QVERIFY(!list->isModal());
    // Never a box.
    QVERIFY(w.dialogs.messageTexts().isEmpty());
}

void TestAlarmWindow::listComesUpBesideTheMainWindow()
{
    Screen s;
    s.w.win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.w.win));
    s.reading(Quantity::Ph, 8.7); // high, attended: the list comes up by itself
    AlarmListWindow *list = s.w.monitor.alarmList();
    QVERIFY(list && list->isVisible());
    const QRect covered = list->frameGeometry();
    // Nothing the operator must reach or read after an alarm lies under it.
    QWidget *menus = s.w.win.menuBar();
    QVERIFY(!covered.intersects(QRect(menus->mapToGlobal(QPoint()), menus->size())));
    for (const char *name : {"lblHz", "lblLitersPerMin", "liters", "lblmV", "lblTemp", "lblpH",
                             "lblTherm1", "lblTherm2", "lblTherm3"}) {
        auto *readout = s.w.ctl<QWidget>(name);
        const QRect at(readout->mapToGlobal(QPoint()), readout->size());
        QVERIFY2(!covered.intersects(at), name);
    }
    // Moved by the operator, it stays where it was put.
    list->move(list->pos() + QPoint(10, 10));
    const QPoint put = list->pos();
    list->hide();
    s.w.monitor.showAlarmList();
    QCOMPARE(list->pos(), put);
}

void TestAlarmWindow::definitionsWindowChecksEachField()
{
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    Screen s;
    s.w.ctl<QAction>("mnuAlarms")->trigger();
    QPointer<AlarmDefinitionsWindow> window = topLevel<AlarmDefinitionsWindow>();
    QVERIFY(window && window->isVisible());
    QTableWidget *table = window->table();
    QCOMPARE(table->rowCount(), 2);
    // The operator's decimal comma.
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("8,5"));

    QTest::mouseClick(control<QPushButton>(*window, "cmdAdd"), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 3);
    table->item(2, 2)->setText(QStringLiteral("acht"));
    table->item(1, 3)->setText(QStringLiteral("-1"));
    QTest::mouseClick(control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    QVERIFY(window->isVisible());
    QCOMPARE(window->messages(), QStringLiteral("Row 3, pH H: the limit must be a number."));
    QCOMPARE(table->item(2, 2)->background().color(), QColor(0xff, 0xc0, 0xc0));

    // A number now, but the new row is a second pH H; and the deadband.
    table->item(2, 2)->setText(QStringLiteral("9,5"));
    QTest::mouseClick(control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    QCOMPARE(window->messages(),
             QStringLiteral("Row 2: Thermistor 1 H: the deadband must be zero or more.\n"
                            "Row 3: pH has a second H limit; each limit is set once."));
    QCOMPARE(s.alarms().definitions(), limits());

    // The program's own alarms below: a delay that is no whole number of
    // seconds, then one out of range.
    QTableWidget *system = window->systemTable();
    QCOMPARE(system->item(0, 0)->text(), QStringLiteral("comm"));
    QCOMPARE(system->item(0, 2)->text(), QStringLiteral("5"));
    system->item(0, 2)->setText(QStringLiteral("2,5"));
    table->item(1, 3)->setText(QStringLiteral("0,5"));
    table->setCurrentCell(2, 2);
    QTest::mouseClick(control<QPushButton>(*window, "cmdRemove"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    QCOMPARE(window->messages(), QStringLiteral("comm: the on-delay must be whole seconds."));
    system->item(0, 2)->setText(QStringLiteral("90000"));
    QTest::mouseClick(control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    QCOMPARE(window->messages(), QStringLiteral("comm: the on-delay must be 0 to 86400 seconds."));
    QCOMPARE(system->item(0, 2)->background().color(), QColor(0xff, 0xc0, 0xc0));
    system->item(0, 2)->setText(QStringLiteral("12"));
    QTest::mouseClick(control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!window || !window->isVisible());
    QCOMPARE(s.alarms().definitions().limits.size(), 2);
    QCOMPARE(s.alarms().definitions().limits[1].deadband, 0.5);
    QCOMPARE(s.alarms().definitions().system[int(SystemCondition::CommFault)].onDelay, 12s);
}

void TestAlarmWindow::windowKeepsItsWidth()
{
    // The lamp and the broker light together never widen the window, with
    // a count to show or not, and the count always shows.
    // Made before the program, so it goes after the program's publisher
    // has let go of it.
    QueueFolder queue;
    Screen s;
    s.w.win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.w.win));
    QCoreApplication::processEvents();
    const QSize size = s.w.win.size();
    s.reading(Quantity::Ph, 8.7);
    s.reading(Quantity::Therm1, 31);
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = 1; // nobody there
    o.station = QStringLiteral("tank4");
    o.queueFolder = queue.filePath(QStringLiteral("queue"));
    s.w.monitor.startPublishing(o, true);
    QCoreApplication::processEvents();
    QCOMPARE(s.w.win.size(), size);
    const QRect inBar = s.indicator().geometry();
    QVERIFY(inBar.right() < s.w.win.statusBar()->width());
    // The lamp at the least, whatever the broker light gets.
    QVERIFY2(inBar.width() >= s.indicator().minimumSizeHint().width(),
             qPrintable(QString::number(inBar.width())));
    // And how many are not normal, shown at the window's own width: in
    // words where they fit, else the count in the lamp (the broker light's
    // own alarm may have come by now).
    const int count = s.indicator().count();
    QVERIFY(count >= 2);
    const QString shown = s.indicator().shownText();
    QVERIFY2(shown == QStringLiteral("Alarms %1").arg(count) || shown == QString::number(count),
             qPrintable(shown));
    // Two digits in the lamp alone, the least room it is given.
    AlarmIndicator narrow;
    narrow.resize(narrow.minimumSizeHint());
    narrow.setState(AlarmIndicator::Lamp::Active, 12);
    QCOMPARE(narrow.shownText(), QStringLiteral("12"));
}

void TestAlarmWindow::badStoredGroupLeftOutAndTold_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("limit not a number") << "alarm.therm1_h"
                                        << "limit"
                                        << "warm";
    QTest::newRow("no such key") << "alarm.therm1_h"
                                 << "colour"
                                 << "red";
    QTest::newRow("no such alarm") << "alarm.therm9_h"
                                   << "limit"
                                   << "30";
    QTest::newRow("priority unknown") << "alarm.comm"
                                      << "priority"
                                      << "urgent";
    QTest::newRow("deadband below zero") << "alarm.therm1_h"
                                         << "deadband"
                                         << "-1";
}

void TestAlarmWindow::badStoredGroupLeftOutAndTold()
{
    // One group edited by hand into something unusable costs only its own
    // alarm: the others stay in force, the notice names it once, and the
    // Alarms window says it was left out.
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QString, value);
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    {
        Settings store;
        saveAlarmDefinitions(store, limits());
        store.setValue(SettingKey{QStringLiteral("alarm.ph_l"), QStringLiteral("limit"), {}},
                       QStringLiteral("6.5"));
        if (group == QLatin1String("alarm.therm1_h"))
            store.setValue(SettingKey{group, QStringLiteral("limit"), {}}, QStringLiteral("30"));
        store.setValue(SettingKey{group, name, {}}, value);
        QVERIFY(!store.save());
    }
    w.monitor.start();
    AlarmEngine &engine = w.monitor.alarms();
    QStringList tags;
    for (const LimitDefinition &d : engine.definitions().limits)
        tags << AlarmEngine::limitTag(d.quantity, d.limit);
    const QString bad = group.mid(6);
    QStringList good{QStringLiteral("ph_h"), QStringLiteral("ph_l"), QStringLiteral("therm1_h")};
    good.removeAll(bad);
    QCOMPARE(tags, good);
    if (bad == QLatin1String("comm")) // the stored priority left out, the default kept
        QCOMPARE(engine.definitions().system[int(SystemCondition::CommFault)],
                 AlarmDefinitions::defaultSystem()[int(SystemCondition::CommFault)]);

    const auto told = [&] { return w.dialogs.messageTexts().filter(u'[' + group + u']').size(); };
    QTRY_COMPARE(told(), 1);
    w.win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.win));
    w.ctl<QAction>("mnuAlarms")->trigger();
    QPointer<AlarmDefinitionsWindow> window = topLevel<AlarmDefinitionsWindow>();
    QVERIFY(window && window->isVisible());
    QVERIFY2(window->storedFaults().contains(u'[' + group + u']'),
             qPrintable(window->storedFaults()));
    QVERIFY(control<QLabel>(*window, "lblStoredFaults")->isVisible());
    QCOMPARE(window->table()->rowCount(), good.size());
    // OK stores the set shown over the bad group: it is told no more.
    QTest::mouseClick(control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!window);
    w.ctl<QAction>("mnuAlarms")->trigger();
    window = topLevel<AlarmDefinitionsWindow>();
    QVERIFY(window);
    QCOMPARE(window->storedFaults(), QString());
    QCOMPARE(told(), 1);
    window->close();
}

QTEST_MAIN(TestAlarmWindow)
#include "tst_alarmwindow.moc"
