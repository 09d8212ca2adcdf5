// SPDX-License-Identifier: GPL-3.0-or-later
// Faults as the operator meets them in the main window: what a switch-off
// leaves on every bar and read-out, the totaliser reset button, and the real
// message box the program shows.
#include "measure/polling.h"
#include "syncwait.h"
#include "testlocale.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

// Every module answers value, except those whose address is in silent.
struct Modules
{
    QByteArray value = "01000.00";
    QSet<char> silent;
    QByteArray operator()(const QByteArray &command) const
    {
        if (command.size() != 5 || silent.contains(command.at(1)))
            return {};
        return "*+" + value + "\r";
    }
};

const QStringList flowBars{"CWSlideFlow", "CWSlideLiters"};
const QStringList thermBars{"CWSlideTherm1", "CWSlideTherm2", "CWSlideTherm3"};
const QStringList flowLabels{"lblHz", "lblLitersPerMin", "liters"};
const QStringList phLabels{"lblmV", "lblTemp", "lblpH"};
const QStringList thermLabels{"lblTherm1", "lblTherm2", "lblTherm3"};

} // namespace

class TestFaultPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void switchOffClearsEveryBarAndReadout_data();
    void switchOffClearsEveryBarAndReadout();
    void totaliserResetKeepsTotalUntilNextReading();
    void messageBoxIsOkOnlyWithoutIconUnderItsTitle();

private:
    Slide *bar(WindowFixture &f, const QString &name)
    {
        return f.ctl<Slide>(name.toLatin1().constData());
    }
    QLabel *label(WindowFixture &f, const QString &name)
    {
        return f.ctl<QLabel>(name.toLatin1().constData());
    }
};

void TestFaultPaths::switchOffClearsEveryBarAndReadout_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("silent"); // empty: the operator switches off
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("flow by the operator") << "cwbFlow" << QByteArray() << flowBars << flowLabels;
    QTest::newRow("flow module silent") << "cwbFlow" << QByteArray("5") << flowBars << flowLabels;
    QTest::newRow("pH by the operator") << "cwbPh" << QByteArray() << QStringList() << phLabels;
    QTest::newRow("pH module silent") << "cwbPh" << QByteArray("6") << QStringList() << phLabels;
    QTest::newRow("thermistors by the operator")
        << "cwbTherm" << QByteArray() << thermBars << thermLabels;
    // Thermistors 1 and 2 are read in the same cycle, then cleared with 3.
    QTest::newRow("thermistor 3 silent")
        << "cwbTherm" << QByteArray("3") << thermBars << thermLabels;
}

void TestFaultPaths::switchOffClearsEveryBarAndReadout()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, silent);
    QFETCH(QStringList, bars);
    QFETCH(QStringList, labels);

    WindowFixture f{QStringLiteral(PROGRAM_FOLDER)};
    Modules modules;
    f.comm.setResponder([&](const QByteArray &c) { return modules(c); });
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm"})
        f.ctl<TwoStateButton>(name)->setValue(true);
    cycle(f.monitor.poller());
    for (const QString &name : flowBars + thermBars)
        QVERIFY2(bar(f, name)->value() > 0, qPrintable(name));

    if (silent.isEmpty()) {
        f.ctl<TwoStateButton>(button.toLatin1().constData())->setValue(false);
    } else {
        for (const char c : silent)
            modules.silent.insert(c);
        cycle(f.monitor.poller());
        QCOMPARE(f.dialogs.messages.size(), 1);
    }

    QVERIFY(!f.ctl<TwoStateButton>(button.toLatin1().constData())->value());
    // The channel's own bars go to 0; the other channels' keep their readings.
    for (const QString &name : flowBars + thermBars) {
        if (bars.contains(name))
            QCOMPARE(bar(f, name)->value(), 0.0);
        else
            QVERIFY2(bar(f, name)->value() > 0, qPrintable(name));
    }
    for (const QString &name : flowLabels + phLabels + thermLabels) {
        if (labels.contains(name))
            QCOMPARE(label(f, name)->text(), QString());
        else
            QVERIFY2(!label(f, name)->text().isEmpty(), qPrintable(name));
    }
}

void TestFaultPaths::totaliserResetKeepsTotalUntilNextReading()
{
    WindowFixture f{QStringLiteral(PROGRAM_FOLDER)};
    Modules modules;
    f.comm.setResponder([&](const QByteArray &c) { return modules(c); });
    f.ctl<TwoStateButton>("cwbFlow")->setValue(true);
    cycle(f.monitor.poller());
    cycle(f.monitor.poller());
    QCOMPARE(label(f, "liters")->text(), QStringLiteral("0.29"));

    QTest::mouseClick(f.ctl<TwoStateButton>("CWButton3"), Qt::LeftButton);
    // The old total stays on show...
    QCOMPARE(label(f, "liters")->text(), QStringLiteral("0.29"));
    QCOMPARE(bar(f, "CWSlideLiters")->value(), 0.29);
    QCOMPARE(f.rec.TotalLiters, 0.29);

    // ...until the next reading, whose total is its own frequency alone
    // (without the reset it would be 5450 / 6900, 0.79).
    modules.value = "03450.00";
    cycle(f.monitor.poller());
    QCOMPARE(label(f, "liters")->text(), QStringLiteral("0.5"));
    QCOMPARE(bar(f, "CWSlideLiters")->value(), 0.5);
}

// The boxes the program really shows, over the main window: the closed
// port's own and then the flow channel's, each closed by the operator's OK.
void TestFaultPaths::messageBoxIsOkOnlyWithoutIconUnderItsTitle()
{
    TempSettings settings;
    FakeSerialComm comm;
    FakeClock clock;
    Monitor monitor(MonitorSeams{&comm, nullptr, &clock, QStringLiteral(PROGRAM_FOLDER), {}, {}});
    monitor.start();
    (&monitor.timer(MonitorTimer::Read))->stop();
    comm.close();

    struct Seen
    {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool modal;
        bool overMainWindow;
    };
    QList<Seen> seen;
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen.append({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                     box->isModal(), box->parentWidget() == &monitor.window()});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    });
    operatorHand.start(20);

    control<TwoStateButton>(monitor.window(), "cwbFlow")->setValue(true);
    cycle(monitor.poller());
    operatorHand.stop();

    QCOMPARE(seen.size(), 2);
    const QStringList texts{"Port Not open", "NO VALID RETURN FROM FLOW MODULE"};
    const QStringList titles{"Port Failure", "Kolmira qev "};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(seen[i].text, texts[i]);
        QCOMPARE(seen[i].title, titles[i]);
        QCOMPARE(seen[i].icon, QMessageBox::NoIcon);
        QCOMPARE(seen[i].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(seen[i].modal);
        QVERIFY(seen[i].overMainWindow);
    }
    // The program went on after the OK: the channel is off.
    QVERIFY(!control<TwoStateButton>(monitor.window(), "cwbFlow")->value());
}

QTEST_MAIN(TestFaultPaths)
#include "tst_faultpaths.moc"
