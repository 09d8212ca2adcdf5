// SPDX-License-Identifier: GPL-3.0-or-later
// "qev --review FILE" on its own: only review windows, no main window and no
// port, the end with the last window, one box for a file that cannot be read;
// and the review window from the keyboard.
#include "app/reviewoptions.h"
#include "loggen.h"
#include "modsimprocess.h"
#include "processes.h"
#include "scripteddialogs.h"
#include "ui/main/frmmain.h"
#include "ui/review/logreviews.h"
#include "ui/review/reviewwindow.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int LongWait = 30000; // ms: a busy machine reads and starts slowly

// Null while no popup is open or when the popup is no menu, so a test can poll it until the menu
// appears.
QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Looks through all top-level widgets, hidden ones too, so a main window that was built but never
// shown is also found.
bool anyMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<frmMain *>(w))
            return true;
    return false;
}
} // namespace

// The tests share one log, written once before the first of them and only read afterwards. Each
// test makes its own dialogs and windows, so no window is carried over to the next. The folder
// goes away with the test object.
class TestReviewAlone : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsAloneEndWithTheLast();
    void unreadableFileIsOneBoxAndTheEnd();
    void programOpensNoPort();
    void menuKeys_data();
    void menuKeys();
    void shortcuts_data();
    void shortcuts();

private:
    ReviewWindow *shownWindow(LogReviews &windows, const QString &file);
    QTemporaryDir m_dir;
    QString m_log;
};

// Ten minutes of rows, one a second from 08:00. Qt Test runs this first and skips the other tests
// if a check here fails.
void TestReviewAlone::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = m_dir.filePath(QStringLiteral("tank.txt"));
    LogGen::writeLog(m_log, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 1000, 600);
}

// Gives back a window that has its rows and the keyboard, or null after a timeout, which callers
// must check. The spy is attached after open, so this relies on rowsShown arriving later, from the
// event loop.
ReviewWindow *TestReviewAlone::shownWindow(LogReviews &windows, const QString &file)
{
    ReviewWindow *w = windows.open(file);
    QSignalSpy shown(w, &ReviewWindow::rowsShown);
    if (!shown.wait(LongWait))
        return nullptr;
    // Key presses reach menus and shortcuts only in the active window, so activation is waited for
    // as well.
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        return nullptr;
    return w;
}

void TestReviewAlone::windowsAloneEndWithTheLast()
{
    ScriptedDialogs dialogs;
    ReviewAlone alone(dialogs);
    QSignalSpy lastClosed(&alone, &ReviewAlone::lastClosed);
    // The same file named twice gives two windows, not one shared.
    alone.open({m_log, m_log});
    QCOMPARE(alone.windows().windows().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(alone.windows().windows()[0]->isVisible() &&
                                 alone.windows().windows()[1]->isVisible(),
                             LongWait);
    QVERIFY(!anyMainWindow());
    QVERIFY(dialogs.messages.isEmpty());

    alone.windows().windows()[0]->close();
    // The window leaves the list some time after close returns, hence the wait before the next
    // step uses index 0 again.
    QTRY_COMPARE(alone.windows().windows().size(), 1);
    // One window still open: the program goes on.
    QTest::qWait(50);
    QCOMPARE(lastClosed.size(), 0);
    alone.windows().windows()[0]->close();
    QTRY_COMPARE(lastClosed.size(), 1);
}

void TestReviewAlone::unreadableFileIsOneBoxAndTheEnd()
{
    ScriptedDialogs dialogs;
    ReviewAlone alone(dialogs);
    QSignalSpy lastClosed(&alone, &ReviewAlone::lastClosed);
    alone.open({m_dir.filePath(QStringLiteral("nonexistent"))});
    // The reading fails after open has returned, so the end is awaited first and the box is looked
    // at afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(lastClosed.size(), 1, LongWait);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("nonexistent")),
             qPrintable(dialogs.messages[0].text));
    QVERIFY(alone.windows().windows().isEmpty());
    QVERIFY(!anyMainWindow());
}

void TestReviewAlone::programOpensNoPort()
{
    // Port 1 names a simulator the program would open at once if it started
    // the monitor: the monitor opens its port right after the window system
    // is up. So once the program has loaded its platform plugin, a while
    // without the port open proves it never opens it.
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    // An empty settings and data folder of its own keeps the user's real files out of the run. The
    // process is declared later and so is destroyed first, while the folder and the simulator
    // still exist.
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), config.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QEV_COMM1"), sim.linkPath());
    QProcess qev;
    qev.setProcessEnvironment(env);
    qev.setProcessChannelMode(QProcess::ForwardedChannels);
    qev.start(QStringLiteral(QEV_PATH), {QStringLiteral("--review"), m_log});
    QVERIFY(qev.waitForStarted(LongWait));
    // The platform plugin shows up among the process's mapped files once it is loaded. If the maps
    // cannot be read the answer is false, and the caller tries again.
    const auto windowSystemUp = [&qev] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(qev.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqoffscreen");
    };
    QTRY_VERIFY_WITH_TIMEOUT(windowSystemUp(), LongWait);
    // The port is looked for about every 20 ms over two seconds, so even a short opening is likely
    // to be seen.
    QDeadlineTimer quiet(2000);
    while (!quiet.hasExpired()) {
        QVERIFY(!Processes::holdsOpen(qev.processId(), sim.linkPath()));
        QTest::qWait(20);
    }
    // A program that had already ended would hold no port either, so it must still be running for
    // the quiet to mean anything.
    QCOMPARE(qev.state(), QProcess::Running); // its review window is open
    // On Unix this sends SIGTERM. Left unhandled, that would be reported as a crash exit, so the
    // checks below ask for an orderly end with code 0.
    qev.terminate();
    QVERIFY(qev.waitForFinished(LongWait));
    QCOMPARE(qev.exitStatus(), QProcess::NormalExit);
    QCOMPARE(qev.exitCode(), 0);
}

void TestReviewAlone::menuKeys_data()
{
    QTest::addColumn<int>("itemKey");
    QTest::addColumn<QString>("item");
    QTest::newRow("Alt+F, S: Save Plot...") << int(Qt::Key_S) << "mnuSavePlot";
    QTest::newRow("Alt+F, C: Close") << int(Qt::Key_C) << "mnuClose";
}

// The first key goes to the window and opens the File menu; the second goes to the popup itself,
// which holds the keyboard while it is open.
void TestReviewAlone::menuKeys()
{
    QFETCH(int, itemKey);
    QFETCH(QString, item);
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    // Close deletes the window, and the QPointer then turns null, which is what the end of the
    // test waits for.
    QPointer<ReviewWindow> w = shownWindow(windows, m_log);
    QVERIFY(w);
    auto *action = w->findChild<QAction *>(item);
    QVERIFY(action);
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(openMenu(), LongWait);
    QCOMPARE(openMenu()->objectName(), QStringLiteral("mnuFile"));
    QTest::keyClick(openMenu(), Qt::Key(itemKey));
    // One press must trigger the item exactly once. After that its effect is checked: the window
    // is gone, or one save dialog was asked for.
    QTRY_COMPARE_WITH_TIMEOUT(triggered.size(), 1, LongWait);
    if (item == QStringLiteral("mnuClose"))
        QTRY_VERIFY(!w);
    else
        QCOMPARE(dialogs.saveDialogs.size(), 1);
}

void TestReviewAlone::shortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("item");
    QTest::newRow("Ctrl+S: Save Plot...") << QKeySequence(Qt::CTRL | Qt::Key_S) << "mnuSavePlot";
    QTest::newRow("Ctrl+W: Close") << QKeySequence(Qt::CTRL | Qt::Key_W) << "mnuClose";
}

// Unlike menuKeys, no menu is opened here: the keys go straight to the window.
void TestReviewAlone::shortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, item);
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = shownWindow(windows, m_log);
    QVERIFY(w);
    auto *action = w->findChild<QAction *>(item);
    QVERIFY(action);
    // Comparing the assigned keys first tells a wrong shortcut apart from a key press that never
    // arrived.
    QCOMPARE(action->shortcut(), keys);
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(w, keys);
    QTRY_COMPARE_WITH_TIMEOUT(triggered.size(), 1, LongWait);
    if (item == QStringLiteral("mnuClose"))
        QTRY_VERIFY(!w);
    else
        QCOMPARE(dialogs.saveDialogs.size(), 1);
}

QTEST_MAIN(TestReviewAlone)
#include "tst_reviewalone.moc"
