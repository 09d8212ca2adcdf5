// SPDX-License-Identifier: GPL-3.0-or-later
// The logger set-up window, with the real logger and the dialogs answered
// from a script.
#include "core/apptexts.h"
#include "loggerrig.h"
#include "ui/logging/frmlogkolmira.h"

#include <QComboBox>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// Each test runs between init() and cleanup() with its own folder, logger rig and scripted
// dialogs. Tests open the window through setup(), drive its controls by object name, and then look
// at the logger, the recorded dialogs and the display. What lasts beyond one window is held by the
// rig, which is how the tests tell a hidden window from one closed and made anew.
class TestFrmLogKolmira : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstSetup_data();
    void firstSetup();
    void writeToFileDisablesOkUntilFileSelected();
    void cancelledDialogChangesNothing();
    void writeToFileWithoutAppendOrOverwriteDoesNothing();
    void okStartsLoggingAndHides();
    void noIntervalAtFirstKeepsWindowOpen();
    void noIntervalAfterEarlierRun();
    void stopAfterNoSave();
    void twoRunsLeaveBothNames();
    void closeBoxThenSetupKeepsFileName();
    void unopenableFileKeepsWindowOpen();

private:
    // The main window's "Setup": shows the window, creating it when needed.
    FrmLogKolmira *setup();
    // Looks the control up by object name and type in the current window, so setup() must have run
    // first. A missing control ends the run at once instead of handing a null pointer to the
    // caller.
    template <typename T> T *child(const char *name) const
    {
        T *w = m_window->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // Serves radio and push buttons alike. QAbstractButton::click() does nothing on a disabled
    // button, so a test must first enable the control it wants to press.
    void click(const char *name) { child<QAbstractButton>(name)->click(); }
    // Positions count from 0 in the list 60, 30, 15, 10, 5, 2, 1, 0.5 seconds: position 4 is 5 s
    // and position 6 is 1 s.
    void chooseInterval(int position)
    {
        child<QComboBox>("cmbInterval")->setCurrentIndex(position);
    }
    // The answer is queued before the click, because the dialog asks for it while the click is
    // being handled. A null name plays a cancelled dialog.
    void selectFile(const QString &name)
    {
        m_rig->dialogs.fileAnswers << name;
        click("cmdSelect");
    }
    // "Write to File", the file choice (none when null), the file, the
    // interval (none when negative), then "OK".
    void okWritingTo(const QString &file, const char *fileChoice, int interval)
    {
        // This has to come first: in a new window the Append and Overwrite choices and the Select
        // button are disabled until writing to a file is chosen.
        click("optDatafile_1");
        if (fileChoice)
            click(fileChoice);
        selectFile(file);
        if (interval >= 0)
            chooseInterval(interval);
        click("cmdExit");
    }

    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<LoggerRig> m_rig;
    // A QPointer, because the window may be destroyed by being closed, behind the test's back. It
    // then turns null, which setup() and the tests rely on.
    QPointer<FrmLogKolmira> m_window;
};

void TestFrmLogKolmira::init()
{
    m_dir = new QTemporaryDir;
    m_rig = std::make_unique<LoggerRig>();
}

// The window goes first, since it was given the rig's logger and dialogs; then the rig, whose
// logger may still have a file open in the folder; the folder last. Deleting a window that is
// already gone is harmless, as the pointer is null. The default locale is put back so that the
// German row does not reach later tests.
void TestFrmLogKolmira::cleanup()
{
    delete m_window;
    m_rig.reset();
    delete m_dir;
    QLocale::setDefault(QLocale::c());
}

// A window that was merely hidden is shown again with its choices intact; one that was closed and
// destroyed is made anew with the initial choices.
FrmLogKolmira *TestFrmLogKolmira::setup()
{
    if (!m_window)
        m_window = new FrmLogKolmira(m_rig->logger, m_rig->dialogs);
    m_window->show();
    return m_window;
}

void TestFrmLogKolmira::firstSetup_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("half");
    QTest::newRow("period") << QLocale(QLocale::English, QLocale::UnitedStates) << "0.5";
    QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << "0,5";
}

void TestFrmLogKolmira::firstSetup()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, half);
    // Set before the window is made, because the list's texts are expected in this locale: half a
    // second reads "0.5" in one row and "0,5" in the other.
    QLocale::setDefault(locale);
    FrmLogKolmira *w = setup();
    QCOMPARE(w->windowTitle(), QStringLiteral("Logger"));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w->windowModality(), Qt::NonModal);
    QCOMPARE(child<QWidget>("Frame1")->property("title").toString(),
             QStringLiteral("Log File Parameters:"));

    QVERIFY(child<QRadioButton>("optDatafile_0")->isChecked());
    QVERIFY(!child<QRadioButton>("optDatafile_1")->isChecked());
    QCOMPARE(child<QRadioButton>("optDatafile_1")->property("index").toInt(), 1);
    for (const char *name : {"optAppend_0", "optAppend_1"}) {
        QVERIFY(!child<QRadioButton>(name)->isChecked());
        QVERIFY(!child<QRadioButton>(name)->isEnabled());
    }
    QCOMPARE(child<QRadioButton>("optAppend_1")->text(), QStringLiteral("Overwrite"));
    QVERIFY(!child<QPushButton>("cmdSelect")->isEnabled());
    QVERIFY(child<QPushButton>("cmdExit")->isEnabled());

    auto *list = child<QComboBox>("cmbInterval");
    QVERIFY(!list->isEditable());
    QCOMPARE(list->currentIndex(), -1);
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    QCOMPARE(texts, (QStringList{"60", "30", "15", "10", "5", "2", "1", half}));
}

void TestFrmLogKolmira::writeToFileDisablesOkUntilFileSelected()
{
    setup();
    click("optDatafile_1");
    QVERIFY(!child<QPushButton>("cmdExit")->isEnabled());
    QVERIFY(child<QPushButton>("cmdSelect")->isEnabled());
    QVERIFY(child<QRadioButton>("optAppend_0")->isEnabled());
    QVERIFY(child<QRadioButton>("optAppend_1")->isEnabled());

    selectFile(m_dir->filePath(QStringLiteral("a.log")));
    QVERIFY(child<QPushButton>("cmdExit")->isEnabled());
    // The name reaches the logger as soon as the dialog is answered, without waiting for OK.
    QCOMPARE(m_rig->logger.fileName(), m_dir->filePath(QStringLiteral("a.log")));
    QCOMPARE(m_rig->dialogs.fileDialogs.size(), 1);
    const OpenFileRequest &asked = m_rig->dialogs.fileDialogs[0];
    QCOMPARE(asked.filter, QStringLiteral("All Files (*.*) |*.*"));
    QCOMPARE(asked.initialName, QString());
    QVERIFY(asked.createPrompt);

    click("optDatafile_1"); // choosing it again disables OK again
    // The radio button was already checked, so Qt reports a click but no toggle. The disabling
    // therefore has to hang on the click.
    QVERIFY(!child<QPushButton>("cmdExit")->isEnabled());
    click("optDatafile_0");
    QVERIFY(child<QPushButton>("cmdExit")->isEnabled());
    QVERIFY(!child<QPushButton>("cmdSelect")->isEnabled());
}

// A cancelled dialog must neither clear the logger's earlier name nor enable OK, even though that
// name is still there. The dialog is offered the earlier name to start from.
void TestFrmLogKolmira::cancelledDialogChangesNothing()
{
    m_rig->logger.chooseFile(QStringLiteral("/earlier/run.log"));
    setup();
    click("optDatafile_1");
    selectFile(QString());
    QCOMPARE(m_rig->logger.fileName(), QStringLiteral("/earlier/run.log"));
    QVERIFY(!child<QPushButton>("cmdExit")->isEnabled());
    QCOMPARE(m_rig->dialogs.fileDialogs.at(0).initialName, QStringLiteral("/earlier/run.log"));
}

// A file and an interval of 1 s are given, but neither Append nor Overwrite. OK then has no
// effect: no message, no file, and the window stays.
void TestFrmLogKolmira::writeToFileWithoutAppendOrOverwriteDoesNothing()
{
    setup();
    okWritingTo(m_dir->filePath(QStringLiteral("b.log")), nullptr, 6);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(m_rig->dialogs.messages.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("b.log"))));
    QCOMPARE(m_rig->display.shown, 0);
}

void TestFrmLogKolmira::okStartsLoggingAndHides()
{
    const QString file = m_dir->filePath(QStringLiteral("c.log"));
    setup();
    okWritingTo(file, "optAppend_1", 6);
    QVERIFY(!m_window.isNull()); // hidden, not destroyed
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_rig->logger.isLogging());
    QVERIFY(m_rig->logger.isFileOpen());
    // Position 6 is 1 s, so the timer runs at 1000 ms.
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 1000);
    QVERIFY(m_rig->display.logging);
    QCOMPARE(m_rig->display.panel1, "  " + file);
    // The test has not let the event loop run since OK, so no timer tick has been handled:
    // starting the log already writes to the file.
    QVERIFY(QFile(file).size() > 0);

    // The next Setup shows the choices as they were left.
    m_rig->commands.stop();
    setup();
    QVERIFY(child<QRadioButton>("optDatafile_1")->isChecked());
    QVERIFY(child<QRadioButton>("optAppend_1")->isChecked());
    QCOMPARE(child<QComboBox>("cmbInterval")->currentIndex(), 6);
}

void TestFrmLogKolmira::noIntervalAtFirstKeepsWindowOpen()
{
    const QString file = m_dir->filePath(QStringLiteral("d.log"));
    setup();
    okWritingTo(file, "optAppend_0", -1);
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    QCOMPARE(m_rig->dialogs.messages[0].text, AppTexts::NoLogInterval);
    QCOMPARE(m_rig->dialogs.messages[0].title, AppTexts::AppTitle);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_rig->logger.isLogging());
    // A missing interval is found before the file is touched, so a refused start leaves no empty
    // file behind.
    QVERIFY(!QFile::exists(file));
    QCOMPARE(m_rig->display.shown, 0);
}

void TestFrmLogKolmira::noIntervalAfterEarlierRun()
{
    setup();
    // Position 4 is 5 s, the value the logger is expected to keep. No file is involved: in a new
    // window "Write to File" is not chosen, so OK is enabled from the start.
    chooseInterval(4);
    click("cmdExit");
    m_rig->commands.stop();
    // A new window has no interval chosen; the logger keeps the earlier one.
    m_window->close();
    // The closed window is destroyed later, from the event loop, so the test waits for the pointer
    // to turn null. Without the wait, setup() could show the old window again with its interval
    // still chosen.
    QTRY_VERIFY(m_window.isNull());
    setup();
    click("cmdExit");
    // The message appears as at first, but here the logger has 5 s to fall back on, so logging
    // starts at 5000 ms and the window hides.
    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{AppTexts::NoLogInterval});
    QVERIFY(m_rig->logger.isLogging());
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 5000);
    QVERIFY(!m_window->isVisible());
}

void TestFrmLogKolmira::stopAfterNoSave()
{
    setup();
    chooseInterval(7);
    click("cmdExit");
    QVERIFY(m_rig->display.logging);
    // Logging runs and is shown as running although no file is open, and stopping it raises no
    // message.
    QVERIFY(!m_rig->logger.isFileOpen());
    m_rig->commands.stop();
    QVERIFY(!m_rig->display.logging);
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestFrmLogKolmira::twoRunsLeaveBothNames()
{
    const QString a = m_dir->filePath(QStringLiteral("a.log"));
    const QString b = m_dir->filePath(QStringLiteral("b.log"));
    setup();
    okWritingTo(a, "optAppend_0", 0);
    m_rig->commands.stop();
    setup();
    // The window was hidden, not closed, so "Write to File", Append and the 60 s interval are
    // still chosen; just the file has to be picked before OK.
    selectFile(b);
    QCOMPARE(m_rig->dialogs.fileDialogs.at(1).initialName, a);
    click("cmdExit");
    // The display adds the second name after the first, with two spaces before each, instead of
    // replacing it.
    QCOMPARE(m_rig->display.panel1, "  " + a + "  " + b);
    QVERIFY(QFile(b).size() > 0);
}

void TestFrmLogKolmira::closeBoxThenSetupKeepsFileName()
{
    const QString a = m_dir->filePath(QStringLiteral("kept.log"));
    setup();
    click("optDatafile_1");
    selectFile(a);
    chooseInterval(2);
    m_window->close();
    QTRY_VERIFY(m_window.isNull());
    // Closing the window does not count as OK: a file and an interval were chosen, yet nothing
    // starts.
    QVERIFY(!m_rig->logger.isLogging());

    setup(); // created anew: its load runs again
    QVERIFY(child<QRadioButton>("optDatafile_0")->isChecked());
    QCOMPARE(child<QComboBox>("cmbInterval")->currentIndex(), -1);
    // The radio buttons and the interval are back at their initial state, but the name lives in
    // the logger and outlasts the window.
    QCOMPARE(m_rig->logger.fileName(), a);
    click("optDatafile_1");
    selectFile(QString());
    QCOMPARE(m_rig->dialogs.fileDialogs.at(1).initialName, a);
}

void TestFrmLogKolmira::unopenableFileKeepsWindowOpen()
{
    // The folders "no/such" do not exist under the test's directory, so the file cannot be
    // created, whatever rights the user running the test has.
    const QString file = m_dir->filePath(QStringLiteral("no/such/folder.log"));
    setup();
    okWritingTo(file, "optAppend_1", 6);
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    // Just the start of the text is compared, since the reason after the colon depends on the
    // system.
    QVERIFY(m_rig->dialogs.messages[0].text.startsWith("Could not open log file " + file + ": "));
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_rig->logger.isLogging());
    QCOMPARE(m_rig->display.shown, 0);
}

QTEST_MAIN(TestFrmLogKolmira)
#include "tst_frmlogkolmira.moc"
