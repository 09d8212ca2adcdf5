// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing indicator: it fits in the room the status bar's panels
// leave, so publishing never widens the main window, and it is a button the
// keyboard reaches.
#include "app/monitor.h"
#include "publish/publishoptions.h"
#include "queuefolder.h"
#include "ui/main/frmmain.h"
#include "ui/publish/publishindicator.h"
#include "windowfixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

// Checks the publishing indicator in three settings: in the real main window's status bar, alone
// at chosen widths, and in a small window driven by key presses. The first test starts publishing
// through the monitor and compares the window before and after. The second hands a status straight
// to a widget that is never shown, so the text follows from the size it is given. The third runs
// once for each key its data function lists. The tests share no state, as each builds its own
// widgets.
class TestPublishIndicator : public QObject
{
    Q_OBJECT
private slots:
    void windowKeepsItsWidthWithPublishing();
    void narrowShowsLess();
    void keyboardReachesAndPresses_data();
    void keyboardReachesAndPresses();
};

void TestPublishIndicator::windowKeepsItsWidthWithPublishing()
{
    // Made before the program, so it goes after the program's publisher
    // has let go of the queue and its lock.
    QueueFolder queue;
    WindowFixture f{QString()};
    QVERIFY(QTest::qWaitForWindowExposed(&f.win));
    const QSize size = f.win.size();

    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = 1; // nobody there: the indicator shows "connecting"
    o.station = QStringLiteral("tank4");
    o.queueFolder = queue.filePath(QStringLiteral("queue"));
    f.monitor.startPublishing(o, true);
    auto *indicator = f.win.findChild<PublishIndicator *>();
    QVERIFY(indicator);
    QTRY_VERIFY(indicator->isVisible() && indicator->width() > 0);
    QCoreApplication::processEvents();

    QCOMPARE(f.win.size(), size);
    QVERIFY2(f.win.statusBar()->minimumSizeHint().width() <= size.width(),
             qPrintable(QString::number(f.win.statusBar()->minimumSizeHint().width())));
    // Inside the window, after the panels, with its light at the least.
    const QRect inBar = indicator->geometry();
    QVERIFY2(inBar.right() < f.win.statusBar()->width(),
             qPrintable(QString::number(inBar.right())));
    QVERIFY(inBar.width() >= indicator->minimumSizeHint().width());
}

void TestPublishIndicator::narrowShowsLess()
{
    PublishIndicator i;
    PublishStatus waiting;
    waiting.state = PublishStatus::State::Reconnecting;
    waiting.queued = 42;
    i.setStatus(waiting);
    i.resize(i.sizeHint());
    QCOMPARE(i.shownText(), QStringLiteral("MQTT 42"));
    const QFontMetrics fm(i.font());
    // Takes away the room of a space and six digits: too narrow for "MQTT 42", still wide enough
    // for "MQTT".
    i.resize(i.sizeHint().width() - fm.horizontalAdvance(QStringLiteral(" 000000")),
             i.sizeHint().height());
    QCOMPARE(i.shownText(), QStringLiteral("MQTT"));
    i.resize(i.minimumSizeHint());
    QCOMPARE(i.shownText(), QString());
    // The whole status is still there to read.
    QCOMPARE(i.toolTip(), waiting.text());
}

void TestPublishIndicator::keyboardReachesAndPresses_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    // Return and the keypad's Enter are different key codes in Qt, so each needs its own row.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestPublishIndicator::keyboardReachesAndPresses()
{
    QFETCH(int, key);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QPushButton(QStringLiteral("before"), &window);
    auto *indicator = new PublishIndicator(&window);
    layout->addWidget(before);
    layout->addWidget(indicator);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(indicator->hasFocus());
    // Watching starts after the Tab press, so the one click counted comes from the key under test.
    QSignalSpy clicked(indicator, &PublishIndicator::clicked);
    QTest::keyClick(indicator, Qt::Key(key));
    QTRY_COMPARE(clicked.size(), 1);
}

QTEST_MAIN(TestPublishIndicator)
#include "tst_publishindicator.moc"
