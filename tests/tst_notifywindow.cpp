// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications through the real program: Station > Notifications... and
// its checks, and a high alarm escalated on the fake clock and stopped by an
// acknowledgement given by keyboard in the alarm list, to a real HTTP
// receiver on loopback.
#include "alarms/alarmengine.h"
#include "notify/notifyservice.h"
#include "notifyservers.h"
#include "settings/settings.h"
#include "testlocale.h"
#include "ui/alarms/alarmlistwindow.h"
#include "ui/notify/notifywindow.h"
#include "windowfixture.h"

#include <QAction>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A single limit, pH high at 8.5 with both its times zero, so that one reading of 8.7 is enough to
// raise the alarm.
AlarmDefinitions phHigh()
{
    AlarmDefinitions defs;
    defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0.05, 0s, 0s, AlarmPriority::High, false}};
    return defs;
}

// Goes through the menu action as a user would, so the action's wiring is tested too. Returns null
// if the action is missing, and the caller has to check for that.
NotifyWindow *openWindow(WindowFixture &w)
{
    QAction *item = w.win.findChild<QAction *>(QStringLiteral("mnuNotifications"));
    if (!item)
        return nullptr;
    item->trigger();
    return w.monitor.notifications().window();
}

// Finds a control by object name and type. A misspelt name or wrong type gives null, which callers
// here use without a check, so renaming a control in the window means changing it here as well.
// The window keeps ownership.
template <typename T> T *in(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Titles of the pushes sent to one path, which stands for one recipient. A request whose body
// isn't a JSON object still adds an empty title, so the size is the number of requests on that
// path.
QStringList titles(const HttpReceiver &r, const QString &path)
{
    QStringList found;
    for (const QJsonObject &req : r.requests())
        if (req.value(QStringLiteral("path")).toString() == path)
            found << QJsonDocument::fromJson(req.value(QStringLiteral("body")).toString().toUtf8())
                         .object()
                         .value(QStringLiteral("title"))
                         .toString();
    return found;
}

} // namespace

// Runs the whole program behind a WindowFixture. One test fills in the notification window and
// follows the values into the stored settings and the running service. The other follows an alarm
// from a pH reading through escalation to its acknowledgement, judged by the requests an HTTP
// receiver got. There the alarm times come from the fixture's clock, which the test moves by hand,
// while delivery takes real time and is polled.
class TestNotifyWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void checksEachFieldThenStores_data();
    void checksEachFieldThenStores();
    void escalatedUntilAcknowledgedByKeyboard();
};

// Each row leads to a different message. The first leaves both server and sender empty and expects
// the complaint about the server, so that check has to win over the one for the sender. The line
// break row would add a Bcc header if the address were copied into a mail as it is.
void TestNotifyWindow::checksEachFieldThenStores_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("priorities");
    QTest::addColumn<QString>("said");
    QTest::newRow("no mail server") << ""
                                    << ""
                                    << "night@plant.example"
                                    << "high"
                                    << "Recipients have e-mail addresses, but no mail server";
    QTest::newRow("mail server in the clear") << "http://mail.example"
                                              << "a@b.example"
                                              << "night@plant.example"
                                              << "high"
                                              << "is no mail server address";
    QTest::newRow("no sender") << "smtp://mail.example:587"
                               << ""
                               << "night@plant.example"
                               << "high"
                               << "The sender's address";
    QTest::newRow("address with a line break") << "smtp://mail.example:587"
                                               << "a@b.example"
                                               << "night@plant.example\nBcc: x@y.example"
                                               << "high"
                                               << "is no address";
    QTest::newRow("unknown priority") << "smtp://mail.example:587"
                                      << "a@b.example"
                                      << "night@plant.example"
                                      << "high, urgent"
                                      << "names a priority other than";
}

// A bad entry must keep the window open, show its message and store nothing. The same window is
// then corrected and accepted, which also shows that the first error leaves nothing behind that
// blocks the second try.
void TestNotifyWindow::checksEachFieldThenStores()
{
    QFETCH(QString, server);
    QFETCH(QString, from);
    QFETCH(QString, email);
    QFETCH(QString, priorities);
    QFETCH(QString, said);
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER));
    NotifyWindow *window = openWindow(w);
    QVERIFY(window && window->isVisible());
    in<QLineEdit>(window, "txtSmtpServer")->setText(server);
    in<QLineEdit>(window, "txtMailFrom")->setText(from);
    QTest::mouseClick(in<QPushButton>(window, "cmdAddRecipient"), Qt::LeftButton);
    QTableWidget *table = in<QTableWidget>(window, "tblRecipients");
    QCOMPARE(table->rowCount(), 1);
    table->item(0, 0)->setText(QStringLiteral("night"));
    // Set on the item itself, without a cell editor in between, so the line break in one of the
    // rows reaches the check unchanged.
    table->item(0, 1)->setText(email);
    table->item(0, 3)->setText(priorities);
    QTest::mouseClick(in<QPushButton>(window, "cmdOK"), Qt::LeftButton);
    QLabel *error = in<QLabel>(window, "lblError");
    QVERIFY(window->isVisible());
    QVERIFY2(error->isVisible() && error->text().contains(said), qPrintable(error->text()));
    // The server field stands for all settings here: even a valid server isn't stored while
    // another field is wrong.
    QVERIFY(Settings().value(SettingKeys::SmtpServer).toString().isEmpty());

    // Put right: kept, and in force at once.
    in<QLineEdit>(window, "txtSmtpServer")->setText(QStringLiteral("smtps://mail.example"));
    in<QLineEdit>(window, "txtMailFrom")->setText(QStringLiteral("tank4@plant.example"));
    table->item(0, 1)->setText(QStringLiteral("night@plant.example"));
    table->item(0, 3)->setText(QStringLiteral("high, low"));
    in<QSpinBox>(window, "spnEscalation")->setValue(20);
    QTest::mouseClick(in<QPushButton>(window, "cmdOK"), Qt::LeftButton);
    // The window goes away some time after the click, so this is polled. The pointers window,
    // table and error may be dangling from here on.
    QTRY_VERIFY(!w.monitor.notifications().window());
    // Read afresh from the settings store, not from the objects the window worked on.
    const NotifySettings stored = NotifySettings::load(Settings());
    QCOMPARE(stored.smtpServer, QStringLiteral("smtps://mail.example"));
    QCOMPARE(stored.escalationMinutes, 20);
    QCOMPARE(stored.recipients.size(), 1);
    QCOMPARE(stored.recipients.first().email, QStringLiteral("night@plant.example"));
    QCOMPARE(stored.recipients.first().priorities,
             (QList<NotifyPriority>{NotifyPriority::High, NotifyPriority::Low}));
    // What is stored and what the service uses are separate copies. Both are checked, as 20 in the
    // spin box has to become 20min in the running configuration without a restart.
    const NotifyConfig &inForce = w.monitor.notifications().service().config();
    QCOMPARE(inForce.escalation, 20min);
    QCOMPARE(inForce.recipients, stored.recipients);
}

void TestNotifyWindow::escalatedUntilAcknowledgedByKeyboard()
{
    HttpReceiver receiver;
    QVERIFY(receiver.start());
    // Started later, because the configuration, the alarm limits and the bell have to be in place
    // before monitor.start().
    WindowFixture w(QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartLater);
    NotifyConfig c;
    Recipient first;
    first.name = QStringLiteral("operator");
    first.pushUrl = receiver.url(QStringLiteral("/first"));
    // Copied from the first, so the two differ only in name, URL and level. Level 1 means this one
    // is told only once the alarm has stayed unacknowledged for the escalation time.
    Recipient second = first;
    second.name = QStringLiteral("supervisor");
    second.pushUrl = receiver.url(QStringLiteral("/second"));
    second.level = 1;
    c.recipients << first << second;
    c.escalation = 15min;
    w.monitor.notifications().setConfigForRun(c);
    w.monitor.setAlarmDefinitionsForRun(phHigh());
    w.monitor.setBell([] {});
    w.monitor.start();

    // The alarm begins at this moment of the fake clock, and the steps below count from it.
    w.clock.current = w.clock.current.addSecs(1);
    w.monitor.alarms().readingAccepted(Quantity::Ph, 8.7);
    QTRY_COMPARE_WITH_TIMEOUT(w.monitor.notifications().service().status().sent, 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(titles(receiver, QStringLiteral("/first")).size(), 1, 30000);
    // The station name isn't set by this test, so it is taken from the first title, up to the
    // first space. A name with a space in it would make the next comparison fail.
    const QString station = titles(receiver, QStringLiteral("/first")).first().section(u' ', 0, 0);
    QCOMPARE(titles(receiver, QStringLiteral("/first")).first(),
             station + QStringLiteral(" HIGH pH H 8.7 > 8.5"));

    // A second short of the escalation time: the supervisor hears nothing.
    w.clock.current = w.clock.current.addSecs(15 * 60 - 2);
    QTest::qWait(1500); // the service looks each second
    QVERIFY(titles(receiver, QStringLiteral("/second")).isEmpty());
    // 15 * 60 - 2 = 898 s and now 2 more make 900 s, exactly the 15 minutes of the escalation,
    // which the title repeats.
    w.clock.current = w.clock.current.addSecs(2);
    QTRY_COMPARE_WITH_TIMEOUT(titles(receiver, QStringLiteral("/second")).size(), 1, 30000);
    QCOMPARE(titles(receiver, QStringLiteral("/second")).first(),
             station + QStringLiteral(" UNACKNOWLEDGED 15 min HIGH pH H 8.7 > 8.5"));

    // Acknowledged in the list, by keyboard.
    w.win.show();
    // Key events reach the right place only in an active window, so both the main window and the
    // list are waited for.
    QVERIFY(QTest::qWaitForWindowActive(&w.win));
    w.monitor.showAlarmList();
    AlarmListWindow *list = w.monitor.alarmList();
    QVERIFY(list);
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    list->table()->setFocus();
    // Sent to the window, not to a widget, so it goes where the focus is. That is why the table
    // gets the focus first.
    QTest::keyClick(list->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    // Compared at once: the key press has changed the alarm's state by the time keyClick returns.
    // Only the messages about it take time.
    QCOMPARE(w.monitor.alarms().status(QStringLiteral("ph_h"))->state,
             AlarmState::ActiveAcknowledged);
    // The operator was last told 15 minutes ago on the fake clock, so this message goes out
    // without the clock being moved.
    QTRY_COMPARE_WITH_TIMEOUT(titles(receiver, QStringLiteral("/first")).size(), 2, 30000);
    QVERIFY(titles(receiver, QStringLiteral("/first")).last().contains(u"acknowledged pH H by "));
    // The supervisor was told a moment ago: the acknowledgement waits out the minute.
    w.clock.current = w.clock.current.addSecs(61);
    QTRY_COMPARE_WITH_TIMEOUT(titles(receiver, QStringLiteral("/second")).size(), 2, 30000);
    QVERIFY(titles(receiver, QStringLiteral("/second")).last().contains(u"acknowledged pH H"));

    // Nobody further, however long it stays acknowledged.
    w.clock.current = w.clock.current.addSecs(60 * 60);
    QTest::qWait(1500);
    // Two requests for each recipient: the alarm and its acknowledgement.
    QCOMPARE(receiver.requests().size(), 4);
}

// Needs a full QApplication, because real windows are shown and take keyboard and mouse input.
QTEST_MAIN(TestNotifyWindow)
#include "tst_notifywindow.moc"
