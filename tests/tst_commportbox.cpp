// SPDX-License-Identifier: GPL-3.0-or-later
// The real Comm Port box: the ports it lists, picking one, typing, Cancel,
// and what reaches the port through the link. The system's ports are stood
// in for by two fake ones, so no device is probed.
#include "boxnotices.h"
#include "controls.h"
#include "fakeserialcomm.h"
#include "link/seriallink.h"
#include "syncwait.h"
#include "ui/common/commportdialog.h"
#include "ui/common/widgetdialogs.h"
#include "ui/line/commportcommand.h"

#include "ptydevice.h"
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Drives the real dialog through an Operator, whose timer fires inside the event loop of the
// blocking call and then clicks or types. Each test therefore creates its Operator before it asks
// for the port, and lets the callback copy what it saw into local variables for checking once the
// box has closed. WidgetDialogs gets its ports from a replaceable lister, fed here with one
// numbered port and one without a number. The last test sends the choice on through
// CommPortCommand and SerialLink to a fake port.
const QList<SerialPortEntry> TwoPorts = {
    {QStringLiteral("/dev/ttyUSB0"),
     QStringLiteral("USB-Serial Controller"),
     QStringLiteral("Acme Devices"),
     3,
     {},
     0,
     0},
    {ptyDevice(), QString(), QString(), std::nullopt, {}, 0, 0},
};

CommPortDialog *openBox()
{
    return topLevel<CommPortDialog>();
}

// Plays the operator once the box is up; a box that never comes, or an
// operator who leaves it open, fails the test instead of hanging it.
class Operator
{
public:
    // Starts polling at once, but the callback can run only when an event loop does, which is
    // inside the call that shows the box. The timer is a member, so its connection, which captures
    // this, ends with the object.
    explicit Operator(std::function<void(CommPortDialog *)> act) : m_act(std::move(act))
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            // Shown is not enough: until the window is active, keys and
            // focus changes reach it without their focus events, as a busy
            // machine shows.
            CommPortDialog *box = openBox();
            // The box may not exist yet on the first ticks, so a null pointer just means trying
            // again 20 ms later.
            if (box && box->isActiveWindow()) {
                // Stopped before acting, since the callback may process events and another tick
                // would then start it a second time.
                m_poll.stop();
                m_acted = true;
                m_act(box);
                // A callback that did not close the box gets it rejected here, so the blocked call
                // returns with no value.
                if (box->isVisible())
                    box->reject();
            }
        });
        m_poll.start();
    }
    bool acted() const { return m_acted; }

private:
    std::function<void(CommPortDialog *)> m_act;
    QTimer m_poll;
    bool m_acted = false;
};

// Found by object name, so the name set in the dialog and the one here have to stay the same.
QTreeWidget *list(CommPortDialog *box)
{
    return box->findChild<QTreeWidget *>(QStringLiteral("portList"));
}
QLineEdit *entry(CommPortDialog *box)
{
    return box->findChild<QLineEdit *>(QStringLiteral("portEntry"));
}
// Clicks the box's own button, so the dialog's normal accept or reject path runs; the button asked
// for has to be in the box.
void press(CommPortDialog *box, QDialogButtonBox::StandardButton which)
{
    box->findChild<QDialogButtonBox *>()->button(which)->click();
}

} // namespace

class TestCommPortBox : public QObject
{
    Q_OBJECT

private slots:
    void listsTheFoundPorts();
    void noPortsFound();
    void pickingFillsTheEntry_data();
    void pickingFillsTheEntry();
    void typedEntryIsReturned();
    void tabIntoTheListKeepsTheEntry();
    void cancelAfterPicking();
    void pickedPortReachesTheLink_data();
    void pickedPortReachesTheLink();

private:
    WidgetDialogs fakePorts(const QList<SerialPortEntry> &ports)
    {
        WidgetDialogs dialogs;
        // The list is captured by value because the lister is called later, after the reference
        // passed in may have gone.
        dialogs.setPortLister([ports] { return ports; });
        return dialogs;
    }
};

void TestCommPortBox::listsTheFoundPorts()
{
    WidgetDialogs dialogs = fakePorts(TwoPorts);
    QStringList rows;
    QStringList labels;
    QString title;
    Operator op([&](CommPortDialog *box) {
        title = box->windowTitle();
        for (QLabel *l : box->findChildren<QLabel *>())
            labels << l->text();
        QTreeWidget *l = list(box);
        for (int r = 0; r < l->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < l->columnCount(); ++c)
                cells << l->topLevelItem(r)->text(c);
            rows << cells.join(u'|');
        }
        // A failing check in here returns from the callback only; the Operator then still closes
        // the box and the test goes on to its own checks.
        QVERIFY(l->isVisible());
        // Typing goes to the entry, as in the plain input box.
        QCOMPARE(box->focusWidget(), entry(box));
        QVERIFY(entry(box)->text().isEmpty());
    });
    // The callback only looks, so the Operator rejects the box and the answer is empty.
    QVERIFY(!dialogs.inputCommPort(QStringLiteral("Enter Commport Number"),
                                   QStringLiteral("Commport Setup")));
    QVERIFY(op.acted());
    QCOMPARE(title, QStringLiteral("Commport Setup"));
    QVERIFY(labels.contains(QStringLiteral("Enter Commport Number")));
    // Cells are joined in column order: number, device, description, maker. A port without a
    // number keeps its empty first cell, and missing texts leave the two bars at the end.
    QCOMPARE(rows, (QStringList{"3|/dev/ttyUSB0|USB-Serial Controller|Acme Devices",
                                QStringLiteral("|%1||").arg(ptyDevice())}));
}

void TestCommPortBox::noPortsFound()
{
    WidgetDialogs dialogs = fakePorts({});
    // Starts as true, so the check below fails if the callback never ran.
    bool listShown = true;
    QStringList labels;
    Operator op([&](CommPortDialog *box) {
        listShown = list(box)->isVisible();
        for (QLabel *l : box->findChildren<QLabel *>())
            labels << l->text();
        QTest::keyClicks(entry(box), QStringLiteral("2"));
        press(box, QDialogButtonBox::Ok);
    });
    // With no ports to list, a typed number is still accepted and returned.
    QCOMPARE(dialogs.inputCommPort(QStringLiteral("Enter Commport Number"),
                                   QStringLiteral("Commport Setup")),
             std::optional<QString>(QStringLiteral("2")));
    QVERIFY(!listShown);
    QVERIFY(labels.contains(QStringLiteral("No serial ports found.")));
}

void TestCommPortBox::pickingFillsTheEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("returned");

    QTest::newRow("port with a number") << 0 << false << "3";
    // Without a number to enter, the device path itself goes into the entry.
    QTest::newRow("port with no number") << 1 << false << ptyDevice();
    QTest::newRow("double click accepts") << 1 << true << ptyDevice();
}

void TestCommPortBox::pickingFillsTheEntry()
{
    QFETCH(int, row);
    QFETCH(bool, doubleClick);
    QFETCH(QString, returned);

    WidgetDialogs dialogs = fakePorts(TwoPorts);
    QString filled;
    Operator op([&](CommPortDialog *box) {
        QTreeWidget *l = list(box);
        // The rectangle is in the viewport's coordinates, so the clicks go to the viewport and not
        // to the tree widget.
        const QRect cell = l->visualItemRect(l->topLevelItem(row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, cell.center());
        // Read after the single click and before the box is accepted, to show that picking alone
        // fills the entry.
        filled = entry(box)->text();
        // The double click has to accept the box without Ok; if it did not, the Operator would
        // reject it and no value would come back.
        if (doubleClick)
            QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, cell.center());
        else
            press(box, QDialogButtonBox::Ok);
    });
    QCOMPARE(dialogs.inputCommPort(QStringLiteral("p"), QStringLiteral("t")),
             std::optional<QString>(returned));
    QCOMPARE(filled, returned);
}

void TestCommPortBox::typedEntryIsReturned()
{
    WidgetDialogs dialogs = fakePorts(TwoPorts);
    Operator op([](CommPortDialog *box) {
        QTest::keyClicks(entry(box), QStringLiteral("ttyACM0"));
        // Return in the entry accepts the box, with no button clicked.
        QTest::keyClick(entry(box), Qt::Key_Return);
    });
    QCOMPARE(dialogs.inputCommPort(QStringLiteral("p"), QStringLiteral("t")),
             std::optional<QString>(QStringLiteral("ttyACM0")));
}

void TestCommPortBox::tabIntoTheListKeepsTheEntry()
{
    WidgetDialogs dialogs = fakePorts(TwoPorts);
    bool listHasTheFocus = false;
    bool rowMadeCurrent = false;
    QString afterTab;
    Operator op([&](CommPortDialog *box) {
        QTest::keyClicks(entry(box), QStringLiteral("5"));
        QTest::keyClick(entry(box), Qt::Key_Tab);
        listHasTheFocus = box->focusWidget() == list(box);
        // Focus alone gives the list a current row. If that counted as a pick, the 5 just typed
        // would be overwritten by the row's port.
        rowMadeCurrent = list(box)->currentItem() != nullptr;
        afterTab = entry(box)->text();
        press(box, QDialogButtonBox::Ok);
    });
    QCOMPARE(dialogs.inputCommPort(QStringLiteral("p"), QStringLiteral("t")),
             std::optional<QString>(QStringLiteral("5")));
    // The list took the focus, and with it a current row, yet nothing was picked.
    QVERIFY(listHasTheFocus);
    QVERIFY(rowMadeCurrent);
    QCOMPARE(afterTab, QStringLiteral("5"));
}

void TestCommPortBox::cancelAfterPicking()
{
    WidgetDialogs dialogs = fakePorts(TwoPorts);
    Operator op([](CommPortDialog *box) {
        // Making a row current from code, while the entry has the focus, counts as a pick and
        // fills the entry with 3.
        list(box)->setCurrentItem(list(box)->topLevelItem(0));
        QCOMPARE(entry(box)->text(), QStringLiteral("3"));
        press(box, QDialogButtonBox::Cancel);
    });
    // Cancel gives no value at all, although the entry already held 3.
    QCOMPARE(dialogs.inputCommPort(QStringLiteral("p"), QStringLiteral("t")), std::nullopt);
    QVERIFY(op.acted());
}

void TestCommPortBox::pickedPortReachesTheLink_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("portAfter");
    QTest::addColumn<QString>("deviceAfter");

    // Row 0 is entered as 3, so the fake port reports number 3 and device fake3; row 1 is entered
    // as a path, which leaves the number at 0.
    QTest::newRow("by its number") << 0 << 3 << "fake3";
    QTest::newRow("by its device") << 1 << 0 << ptyDevice();
}

void TestCommPortBox::pickedPortReachesTheLink()
{
    QFETCH(int, row);
    QFETCH(int, portAfter);
    QFETCH(QString, deviceAfter);

    WidgetDialogs dialogs = fakePorts(TwoPorts);
    FakeSerialComm comm;
    // The link's notices go through the same dialogs object that the command asks for the port.
    BoxNotices notices{dialogs};
    SerialLink link(comm, notices);
    Operator op([&](CommPortDialog *box) {
        list(box)->setCurrentItem(list(box)->topLevelItem(row));
        press(box, QDialogButtonBox::Ok);
    });
    // sync runs the command to its end; the box it shows is answered by the Operator meanwhile.
    sync(CommPortCommand(link, dialogs));
    QVERIFY(comm.isOpen());
    QCOMPARE(comm.commPort(), portAfter);
    QCOMPARE(comm.deviceName(), deviceAfter);
}

QTEST_MAIN(TestCommPortBox)
#include "tst_commportbox.moc"
