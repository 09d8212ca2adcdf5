// SPDX-License-Identifier: GPL-3.0-or-later
// The real open-file dialog: its filter, its initial name and the question
// for a file that does not exist. The operator is played by steps that act
// on whichever modal window is open.
#include "controls.h"
#include "ui/common/widgetdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// The box the operator sees: a question in front of the file dialog.
QWidget *openBox()
{
    if (QMessageBox *box = topLevel<QMessageBox>())
        return box;
    return topLevel<QFileDialog>();
}

// Each step acts on the modal window when it is the one it waits for and
// returns true when done; the next step then waits for its own.
class Operator : public QObject
{
public:
    using Step = std::function<bool(QWidget *modal)>;
    explicit Operator(QList<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = openBox();
            if (!m_steps.isEmpty() && modal && m_steps.first()(modal))
                m_steps.removeFirst();
        });
        m_timer.start();
        // A step that never happens fails the test instead of hanging it.
        m_giveUp.setSingleShot(true);
        connect(&m_giveUp, &QTimer::timeout, this, [this] {
            m_timer.stop();
            while (auto *box = qobject_cast<QDialog *>(openBox()))
                box->reject();
        });
        m_giveUp.start(10000);
    }
    bool done() const { return m_steps.isEmpty(); }

private:
    QList<Step> m_steps;
    QTimer m_timer;
    QTimer m_giveUp;
};

Operator::Step nameInDialog(const QString &name)
{
    return [=](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        if (!d)
            return false;
        // The operator types the name and presses Enter.
        d->setDirectory(QFileInfo(name).path());
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(QFileInfo(name).fileName());
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    };
}

Operator::Step answer(QMessageBox::StandardButton button, QString *seen)
{
    return [=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        *seen = box->text();
        box->button(button)->click();
        return true;
    };
}

Operator::Step cancelDialog(QString *preselected)
{
    return [=](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        if (!d)
            return false;
        *preselected = d->selectedFiles().value(0);
        d->reject();
        return true;
    };
}

OpenFileRequest logRequest(const QString &initialName = {})
{
    return {QStringLiteral("Open"), QStringLiteral("All Files (*.*) |*.*"), initialName, true};
}

} // namespace

class TestWidgetDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void missingFileYesReturnsNameCreatesNothing();
    void missingFileNoGoesBackToDialog();
    void existingFileNeedsNoQuestion();
    void filterShowsTextAndListsEveryFile();
    void saveNameTakesTheChosenSuffix_data();
    void saveNameTakesTheChosenSuffix();
    void questionIsYesOnlyWhenSaid_data();
    void questionIsYesOnlyWhenSaid();

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_dir;
    WidgetDialogs m_dialogs;
};

void TestWidgetDialogs::initTestCase()
{
    // The file dialog remembers its last folder in the user's settings;
    // keep that out of the real ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
}

void TestWidgetDialogs::missingFileYesReturnsNameCreatesNothing()
{
    const QString name = m_dir.filePath(QStringLiteral("new.log"));
    QString question;
    Operator op({nameInDialog(name), answer(QMessageBox::Yes, &question)});
    QCOMPARE(m_dialogs.openFileName(logRequest()), name);
    QVERIFY(op.done());
    QVERIFY(question.contains(name));
    QVERIFY(!QFile::exists(name));
}

void TestWidgetDialogs::missingFileNoGoesBackToDialog()
{
    const QString name = m_dir.filePath(QStringLiteral("other.log"));
    QString question;
    QString preselected;
    Operator op(
        {nameInDialog(name), answer(QMessageBox::No, &question), cancelDialog(&preselected)});
    QCOMPARE(m_dialogs.openFileName(logRequest()), QString());
    QVERIFY(op.done());
    QVERIFY(!question.isEmpty());
    QCOMPARE(preselected, name);
}

void TestWidgetDialogs::existingFileNeedsNoQuestion()
{
    const QString name = m_dir.filePath(QStringLiteral("there.log"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QString preselected;
    // The initial name is preselected; then the operator takes it.
    Operator op({[&](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        if (!d)
            return false;
        preselected = d->selectedFiles().value(0);
        static_cast<QDialog *>(d)->accept(); // as the Open button does
        return true;
    }});
    QCOMPARE(m_dialogs.openFileName(logRequest(name)), name);
    QVERIFY(op.done());
    QCOMPARE(preselected, name);
}

void TestWidgetDialogs::filterShowsTextAndListsEveryFile()
{
    QTemporaryDir dir;
    for (const char *n : {"nodot", "with.dot"}) {
        QFile f(dir.filePath(QLatin1String(n)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList filters;
    QString title;
    int listed = -1;
    Operator op({[&](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        if (!d)
            return false;
        filters = d->nameFilters();
        title = d->windowTitle();
        auto *view = d->findChild<QListView *>(QStringLiteral("listView"));
        listed = view ? view->model()->rowCount(view->rootIndex()) : -1;
        if (listed < 2)
            return false; // the folder is read in the background
        d->reject();
        return true;
    }});
    QCOMPARE(m_dialogs.openFileName(logRequest(dir.filePath(QStringLiteral("with.dot")))),
             QString());
    QCOMPARE(filters, QStringList{QStringLiteral("All Files (*.*)")});
    QCOMPARE(title, QStringLiteral("Open"));
    QCOMPARE(listed, 2);
}

void TestWidgetDialogs::saveNameTakesTheChosenSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none typed") << "trend" << 2 << "trend.csv";
    QTest::newRow("the chosen one") << "trend.csv" << 2 << "trend.csv";
    QTest::newRow("in capitals") << "trend.PDF" << 1 << "trend.PDF";
    // A suffix of any type offered decides, whatever type is chosen.
    QTest::newRow("another type's") << "trend.csv" << 0 << "trend.csv";
    QTest::newRow("another type's, in capitals") << "trend.PNG" << 1 << "trend.PNG";
    QTest::newRow("no type's") << "trend.txt" << 2 << "trend.txt.csv";
    QTest::newRow("a type's name, no suffix") << "png" << 1 << "png.pdf";
    QTest::newRow("first filter by default") << "trend" << -1 << "trend.png";
}

void TestWidgetDialogs::saveNameTakesTheChosenSuffix()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QString, expected);
    const QStringList filters{QStringLiteral("PNG image (*.png)"),
                              QStringLiteral("PDF document (*.pdf)"),
                              QStringLiteral("CSV table (*.csv)")};
    QString title;
    const Operator::Step typeName = nameInDialog(m_dir.filePath(typed));
    Operator op({[&](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        if (!d)
            return false;
        title = d->windowTitle();
        if (filter >= 0)
            d->selectNameFilter(filters.at(filter));
        return typeName(modal);
    }});
    QCOMPARE(m_dialogs.saveFileName(QStringLiteral("Save Plot"), filters),
             m_dir.filePath(expected));
    QVERIFY(op.done());
    QCOMPARE(title, QStringLiteral("Save Plot"));
    QVERIFY(!QFile::exists(m_dir.filePath(expected)));
}

void TestWidgetDialogs::questionIsYesOnlyWhenSaid_data()
{
    QTest::addColumn<int>("key"); // 0: click the button
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << 0 << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << 0 << int(QMessageBox::No) << false;
    // Enter pressed in haste takes the default, No.
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false;
}

void TestWidgetDialogs::questionIsYesOnlyWhenSaid()
{
    QFETCH(int, key);
    QFETCH(int, button);
    QFETCH(bool, yes);
    QString text;
    QString title;
    Operator op({[&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        text = box->text();
        title = box->windowTitle();
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(QMessageBox::StandardButton(button))->click();
        return true;
    }});
    QCOMPARE(m_dialogs.question(QStringLiteral("Take it anyway?"), QStringLiteral("Kolmira qev ")),
             yes);
    QVERIFY(op.done());
    QCOMPARE(text, QStringLiteral("Take it anyway?"));
    QCOMPARE(title, QStringLiteral("Kolmira qev "));
}

QTEST_MAIN(TestWidgetDialogs)
#include "tst_widgetdialogs.moc"
