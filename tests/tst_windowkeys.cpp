// SPDX-License-Identifier: GPL-3.0-or-later
// The main window from the keyboard: menu mnemonics, F10 and the shortcuts,
// all through key events on an active window; and the program's icon on its
// windows.
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int Patience = 5000; // ms

QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}
} // namespace

class TestWindowKeys : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsReadAsBefore_data();
    void captionsReadAsBefore();
    void menuByMnemonic_data();
    void menuByMnemonic();
    void f10OpensTheMenuBar();
    void shortcuts_data();
    void shortcuts();
    void windowsCarryTheProgramsIcon();

private:
    std::unique_ptr<WindowFixture> m_f;
};

void TestWindowKeys::init()
{
    m_f = std::make_unique<WindowFixture>(QString());
    m_f->win.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_f->win));
}

void TestWindowKeys::cleanup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_f.reset();
}

void TestWindowKeys::captionsReadAsBefore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("mnemonic");
    QTest::newRow("File") << "mnuFile"
                          << "File" << QKeySequence(Qt::ALT | Qt::Key_F);
    QTest::newRow("Logging") << "mnuLog"
                             << "Logging" << QKeySequence(Qt::ALT | Qt::Key_L);
    QTest::newRow("Calibration") << "mnuCal"
                                 << "Calibration" << QKeySequence(Qt::ALT | Qt::Key_C);
    QTest::newRow("Comm Port") << "mnuComPort"
                               << "Comm Port" << QKeySequence(Qt::ALT | Qt::Key_P);
    QTest::newRow("Save Plot...") << "mnuSavePlot"
                                  << "Save Plot..." << QKeySequence(Qt::ALT | Qt::Key_S);
    QTest::newRow("Exit") << "mnuExit"
                          << "Exit" << QKeySequence(Qt::ALT | Qt::Key_X);
    QTest::newRow("Setup") << "mnuLogSetup"
                           << "Setup" << QKeySequence(Qt::ALT | Qt::Key_S);
    QTest::newRow("Stop Logging") << "mnuStop"
                                  << "Stop Logging" << QKeySequence(Qt::ALT | Qt::Key_T);
    QTest::newRow("pH Calibration") << "mnuPhCal"
                                    << "pH Calibration" << QKeySequence(Qt::ALT | Qt::Key_P);
}

void TestWindowKeys::captionsReadAsBefore()
{
    QFETCH(QString, name);
    QAction *action = nullptr;
    if (auto *menu = m_f->win.findChild<QMenu *>(name))
        action = menu->menuAction();
    else
        action = m_f->win.findChild<QAction *>(name);
    QVERIFY(action);
    QString shown = action->text();
    QTEST(shown.remove(u'&'), "caption");
    QTEST(QKeySequence::mnemonic(action->text()), "mnemonic");
}

void TestWindowKeys::menuByMnemonic_data()
{
    QTest::addColumn<int>("menuKey");  // with Alt
    QTest::addColumn<QString>("menu"); // the menu it opens
    QTest::addColumn<int>("itemKey");  // then, in the open menu
    QTest::addColumn<QString>("item"); // the item that key triggers
    QTest::newRow("Alt+F, S") << int(Qt::Key_F) << "mnuFile" << int(Qt::Key_S) << "mnuSavePlot";
    QTest::newRow("Alt+F, X") << int(Qt::Key_F) << "mnuFile" << int(Qt::Key_X) << "mnuExit";
    QTest::newRow("Alt+F, R") << int(Qt::Key_F) << "mnuFile" << int(Qt::Key_R) << "mnuReport";
    QTest::newRow("Alt+F, F") << int(Qt::Key_F) << "mnuFile" << int(Qt::Key_F) << "mnuFleet";
    QTest::newRow("Alt+S, N") << int(Qt::Key_S) << "mnuStation" << int(Qt::Key_N) << "mnuNote";
    QTest::newRow("Alt+S, T") << int(Qt::Key_S) << "mnuStation" << int(Qt::Key_T)
                              << "mnuNotifications";
    QTest::newRow("Alt+L, S") << int(Qt::Key_L) << "mnuLog" << int(Qt::Key_S) << "mnuLogSetup";
    QTest::newRow("Alt+C, P") << int(Qt::Key_C) << "mnuCal" << int(Qt::Key_P) << "mnuPhCal";
}

void TestWindowKeys::menuByMnemonic()
{
    QFETCH(int, menuKey);
    QFETCH(QString, menu);
    QFETCH(int, itemKey);
    QFETCH(QString, item);
    // The items only ask; nothing behind them runs in this test.
    m_f->win.disconnect(&m_f->monitor);
    for (const auto signal : {&frmMain::fleetRequested, &frmMain::noteRequested,
                              &frmMain::notificationsRequested, &frmMain::reportRequested})
        QObject::disconnect(&m_f->win, signal, nullptr, nullptr);
    auto *action = m_f->win.findChild<QAction *>(item);
    QVERIFY(action);
    QSignalSpy triggered(action, &QAction::triggered);

    QTest::keyClick(&m_f->win, Qt::Key(menuKey), Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(openMenu(), Patience);
    QCOMPARE(openMenu()->objectName(), menu);
    QTest::keyClick(openMenu(), Qt::Key(itemKey));
    QTRY_COMPARE_WITH_TIMEOUT(triggered.size(), 1, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!openMenu(), Patience);
}

void TestWindowKeys::f10OpensTheMenuBar()
{
    QTest::keyClick(&m_f->win, Qt::Key_F10);
    QTRY_VERIFY_WITH_TIMEOUT(openMenu(), Patience);
    QCOMPARE(openMenu()->objectName(), QStringLiteral("mnuFile"));
    // Right walks the menu bar as ever: on to Logging.
    QTest::keyClick(openMenu(), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(openMenu() ? openMenu()->objectName() : QString(),
                              QStringLiteral("mnuLog"), Patience);
}

void TestWindowKeys::shortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("item");
    QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << "mnuSavePlot";
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "mnuExit";
    QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << "mnuNote";
    QTest::newRow("Alt+P, the Comm Port command")
        << QKeySequence(Qt::ALT | Qt::Key_P) << "mnuComPort";
}

void TestWindowKeys::shortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, item);
    m_f->win.disconnect(&m_f->monitor);
    auto *action = m_f->win.findChild<QAction *>(item);
    QVERIFY(action);
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(&m_f->win, keys);
    QTRY_COMPARE_WITH_TIMEOUT(triggered.size(), 1, Patience);
    QVERIFY(!openMenu());
}

void TestWindowKeys::windowsCarryTheProgramsIcon()
{
    // The icon the menu entry shows, from the sources, drawn at a few sizes.
    const QIcon installed(QStringLiteral(SOURCE_DIR "/data/qev.svg"));
    m_f->win.disconnect(&m_f->monitor);
    for (int size : {16, 32, 48, 128}) {
        const QImage expected = installed.pixmap(size).toImage();
        QVERIFY2(!expected.isNull(), "Qt's SVG icon engine draws the icon");
        QCOMPARE(m_f->win.windowIcon().pixmap(size).toImage(), expected);
    }
    // Every other window of the program has it too.
    QCOMPARE(QApplication::windowIcon().pixmap(32).toImage(), installed.pixmap(32).toImage());
}

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
