// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window's Buffers group over a scripted port: when points
// may be taken, what the operator is told or asked, and Apply reaching the
// coefficient fields and the record.
#include "calibration/buffercalibration.h"
#include "calwindowfixture.h"
#include "fakeserialcomm.h"
#include "measure/textforms.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "ui/widgets/twostatebutton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using Fixture = CalWindowFixture<FakeSerialComm>;

const QByteArray CalCommand = "$1RD\r";
constexpr int FastReadsMs = 5;

// The module's reply for a reading, as "*+02600.00".
QByteArray reply(double millivolts)
{
    return "*" + QString::asprintf("%+09.2f", millivolts).toLatin1() + "\r";
}

// The calibration module answers with whatever *millivolts holds; reads come
// every few milliseconds so that ten of them do not take ten seconds.
struct BufferRig
{
    explicit BufferRig(int readIntervalMs = FastReadsMs)
    {
        QVERIFY(f.comm.open().ok());
        f.comm.setResponder([this](const QByteArray &c) {
            if (c != CalCommand)
                return QByteArray();
            const double mv = alternate && (++replies % 2) ? millivolts + 1 : millivolts;
            return reply(mv);
        });
        f.open();
        f.tmrCal().setInterval(readIntervalMs);
        f.child<QLineEdit>("txtCalTemp")->setText(QStringLiteral("25"));
    }
    void switchOn() { QTest::mouseClick(f.child<TwoStateButton>("CWcal_enable"), Qt::LeftButton); }
    // Waits until the last ten reads all gave the value now answered: one
    // more than ten, since a read may have been in flight at the change.
    void settle()
    {
        const int from = f.session.buffers().readsSinceStart();
        QTRY_VERIFY_WITH_TIMEOUT(f.session.buffers().readsSinceStart() >= from + 11, 10000);
    }
    QPushButton *take(int point) const
    {
        return f.child<QPushButton>(qPrintable(QStringLiteral("cmdTake%1").arg(point)));
    }
    QString taken(int point) const
    {
        return f.child<QLabel>(qPrintable(QStringLiteral("lblTakenMv%1").arg(point)))->text();
    }
    void choose(int point, int index) const
    {
        f.child<QComboBox>(qPrintable(QStringLiteral("cboBuffer%1").arg(point)))
            ->setCurrentIndex(index);
    }

    Fixture f;
    double millivolts = 2600;
    bool alternate = false; // every other reply 1 mV higher: never stable
    int replies = 0;
};

// The buffer list's order.
enum Choice
{
    Choose4_01,
    Choose7_00,
    Choose10_01,
    ChooseOwn,
};

} // namespace

class TestBufferWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // numbers and messages as written here
    void init() { m_settings = std::make_unique<TempSettings>(); }
    void cleanup() { m_settings.reset(); }
    void takeOnlyWhileReadsAreOn();
    void tooFewReads();
    void refusedPoints_data();
    void refusedPoints();
    void unstableReadingAsksFirst_data();
    void unstableReadingAsksFirst();
    void applyFillsTheCoefficients_data();
    void applyFillsTheCoefficients();
    void temperatureFromTheChosenSource_data();
    void temperatureFromTheChosenSource();
    void reopenedWindowShowsNoOldPoints();
    void windowClosedDuringTheQuestion();
    void onePointKeepsTheSlope();
    void anotherBufferDropsThePoint();
    void applyWithoutPoints();

private:
    std::unique_ptr<TempSettings> m_settings;
};

void TestBufferWindow::takeOnlyWhileReadsAreOn()
{
    BufferRig rig;
    for (int point = 1; point <= 3; ++point)
        QVERIFY(!rig.take(point)->isEnabled());
    rig.switchOn();
    for (int point = 1; point <= 3; ++point)
        QVERIFY(rig.take(point)->isEnabled());
    QTRY_COMPARE(rig.f.child<QLabel>("lblStability")->text(), QStringLiteral("Stable (0.00 mV)"));
}

void TestBufferWindow::tooFewReads()
{
    // Reads counted at an earlier opening of the window count no more.
    BufferRig rig;
    rig.switchOn();
    rig.settle();
    rig.switchOn(); // off: the window closes
    QTRY_VERIFY(rig.f.gone());
    rig.f.open();
    // No read comes before Take.
    rig.f.tmrCal().setInterval(60'000);
    rig.switchOn();
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.f.dialogs.messageTexts(),
             QStringList{QStringLiteral(
                 "Wait for 10 calibration reads before taking a point (0 so far).")});
    QVERIFY(rig.f.dialogs.questions.isEmpty());
    QCOMPARE(rig.taken(1), QString());
    QVERIFY(!rig.f.session.buffers().point(0));
}

void TestBufferWindow::refusedPoints_data()
{
    QTest::addColumn<int>("secondChoice");
    QTest::addColumn<double>("secondMv");
    QTest::addColumn<QString>("message");
    QTest::newRow("the same buffer") << int(Choose7_00) << 1800.0 << BufferTexts::sameBuffer(1);
    QTest::newRow("too close") << int(Choose4_01) << 2604.0
                               << QStringLiteral("The reading is only 4.0 mV from point 1: too "
                                                 "close to give a slope. Is the probe in the new "
                                                 "buffer?");
    QTest::newRow("own buffer without its pH") << int(ChooseOwn) << 1800.0 << BufferTexts::NoOwnPh;
}

void TestBufferWindow::refusedPoints()
{
    QFETCH(int, secondChoice);
    QFETCH(double, secondMv);
    QFETCH(QString, message);
    BufferRig rig;
    rig.switchOn();
    rig.settle();
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.taken(1), QStringLiteral("2600.00"));
    rig.choose(2, secondChoice);
    rig.millivolts = secondMv;
    rig.settle();
    QTest::mouseClick(rig.take(2), Qt::LeftButton);
    QCOMPARE(rig.f.dialogs.messageTexts(), QStringList{message});
    QCOMPARE(rig.taken(2), QString());
    // Nothing applied: the coefficients are as loaded.
    QCOMPARE(rig.f.child<QLineEdit>("txtOffset")->text(), QStringLiteral("2.5777"));
    QCOMPARE(rig.f.rec.PhOffset, 2.5777);
}

void TestBufferWindow::unstableReadingAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("taken");
    QTest::newRow("no") << false << QString();
    QTest::newRow("yes") << true << QStringLiteral("2600.50");
}

void TestBufferWindow::unstableReadingAsksFirst()
{
    QFETCH(bool, answer);
    QFETCH(QString, taken);
    BufferRig rig;
    rig.alternate = true;
    rig.switchOn();
    rig.settle();
    QTRY_COMPARE(rig.f.child<QLabel>("lblStability")->text(),
                 QStringLiteral("Not stable (1.00 mV)"));
    rig.f.dialogs.questionAnswers = {answer};
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.f.dialogs.questions.size(), 1);
    QCOMPARE(rig.f.dialogs.questions[0].text,
             QStringLiteral("The reading is not stable: the last 10 reads span 1.00 mV.\n"
                            "Take it anyway?"));
    QVERIFY(rig.f.dialogs.messages.isEmpty());
    // The mean of the last ten: five at 2600, five at 2601.
    QCOMPARE(rig.taken(1), taken);
}

void TestBufferWindow::applyFillsTheCoefficients_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("slope");
    QTest::addColumn<QString>("result");
    QTest::newRow("C") << QLocale::c() << "2.6"
                       << "4.51978"
                       << "Slope 99.5 %, offset +22.3 mV";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "2,6"
                            << "4,51978"
                            << "Slope 99,5 %, offset +22,3 mV";
}

void TestBufferWindow::applyFillsTheCoefficients()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, offset);
    QFETCH(QString, slope);
    QFETCH(QString, result);
    useLocale(locale);
    BufferRig rig;
    rig.switchOn();
    rig.settle();
    QTest::mouseClick(rig.take(1), Qt::LeftButton); // 7.00 at 25 degrees: pH 7.000
    rig.millivolts = 1800;
    rig.settle();
    QTest::mouseClick(rig.take(2), Qt::LeftButton); // 4.01 at 25 degrees: pH 4.008
    QCOMPARE(rig.taken(2), numberToDecimals(1800, 2));
    QCOMPARE(rig.f.child<QLabel>("lblTakenTemp2")->text(), numberToDecimals(25, 1));
    QVERIFY(rig.f.dialogs.recorded() == QStringLiteral("no boxes"));

    QTest::mouseClick(rig.f.child<QPushButton>("cmdApply"), Qt::LeftButton);
    // 2.6 V at pH 7; 0.8 V over 2.992 pH at 59.158 mV each: slope 4.51978
    // (99.5 % of 4.5427), offset 22.3 mV above 2.5777 V.
    QCOMPARE(rig.f.child<QLineEdit>("txtOffset")->text(), offset);
    QCOMPARE(rig.f.child<QLineEdit>("txtSlope")->text(), slope);
    QCOMPARE(rig.f.rec.PhOffset, 2.6);
    QCOMPARE(rig.f.rec.PhSlope, 4.51978);
    QCOMPARE(rig.f.child<QLabel>("lblBufferResult")->text(), result);
    QVERIFY(rig.f.dialogs.messages.isEmpty());
    // Apply stores nothing: Save does.
    QVERIFY(!rig.f.store.stored(CalibrationStore::OffsetKey));
    useLocale();
}

void TestBufferWindow::temperatureFromTheChosenSource_data()
{
    QTest::addColumn<int>("source"); // the list's entry
    QTest::addColumn<bool>("thermistorsOn");
    QTest::addColumn<QString>("used"); // empty: refused
    QTest::newRow("the field") << 0 << false << "25.0";
    QTest::newRow("thermistor 1") << 1 << true << "18.5";
    QTest::newRow("thermistor 2") << 2 << true << "20.0";
    QTest::newRow("thermistor 3") << 3 << true << "22.5";
    // Not being read: an old reading, or the 0 of one never read.
    QTest::newRow("thermistors off") << 2 << false << "";
}

void TestBufferWindow::temperatureFromTheChosenSource()
{
    QFETCH(int, source);
    QFETCH(bool, thermistorsOn);
    QFETCH(QString, used);
    BufferRig rig;
    rig.f.rec.ThermOn = thermistorsOn ? SwitchOn : SwitchOff;
    rig.f.rec.Therm1 = 18.5;
    rig.f.rec.Therm2 = 20;
    rig.f.rec.Therm3 = 22.5;
    rig.f.child<QComboBox>("cboBufferTemp")->setCurrentIndex(source);
    rig.switchOn();
    rig.settle();
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.f.child<QLabel>("lblTakenTemp1")->text(), used);
    QCOMPARE(rig.f.dialogs.messageTexts(),
             used.isEmpty() ? QStringList{BufferTexts::thermistorsOff(2)} : QStringList{});
}

void TestBufferWindow::reopenedWindowShowsNoOldPoints()
{
    BufferRig rig;
    rig.switchOn();
    rig.settle();
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.taken(1), QStringLiteral("2600.00"));
    QVERIFY(rig.f.win->close());
    QTRY_VERIFY(rig.f.gone());
    rig.f.open();
    QCOMPARE(rig.taken(1), QString());
    QCOMPARE(rig.f.child<QLabel>("lblBufferResult")->text(), QString());
    QVERIFY(!rig.f.session.buffers().point(0));
}

void TestBufferWindow::windowClosedDuringTheQuestion()
{
    BufferRig rig;
    rig.alternate = true;
    rig.switchOn();
    rig.settle();
    // The window goes while the box is open (a failed read closes it so).
    rig.f.dialogs.questionAnswers = {true};
    rig.f.dialogs.onQuestion = [&rig](const QString &) {
        rig.f.win->close();
        QVERIFY(rig.f.gone());
    };
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.f.dialogs.questions.size(), 1);
    QVERIFY(!rig.f.session.buffers().point(0));
}

void TestBufferWindow::onePointKeepsTheSlope()
{
    BufferRig rig;
    rig.f.rec.ThermOn = SwitchOn;
    rig.f.rec.Therm2 = 20;
    rig.f.child<QComboBox>("cboBufferTemp")->setCurrentIndex(2); // thermistor 2
    rig.millivolts = 2590;
    rig.switchOn();
    rig.settle();
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.f.child<QLabel>("lblTakenTemp1")->text(), QStringLiteral("20.0"));
    QTest::mouseClick(rig.f.child<QPushButton>("cmdApply"), Qt::LeftButton);
    // pH 7.02 at 20 degrees: 2.59 - 4.5427 * 0.02 * 0.000198416 * 293.15.
    QCOMPARE(rig.f.child<QLineEdit>("txtOffset")->text(), QStringLiteral("2.58472"));
    QCOMPARE(rig.f.child<QLineEdit>("txtSlope")->text(), QStringLiteral("4.5427"));
    QCOMPARE(rig.f.rec.PhOffset, 2.58472);
}

void TestBufferWindow::anotherBufferDropsThePoint()
{
    BufferRig rig;
    rig.switchOn();
    rig.settle();
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QVERIFY(rig.f.session.buffers().point(0));
    QVERIFY(!rig.f.child<QLabel>("lblBufferResult")->text().isEmpty());
    rig.choose(1, Choose10_01);
    QCOMPARE(rig.taken(1), QString());
    QVERIFY(!rig.f.session.buffers().point(0));
    QCOMPARE(rig.f.child<QLabel>("lblBufferResult")->text(), QString());
    // The own buffer's pH is part of its choice too.
    rig.choose(1, ChooseOwn);
    rig.f.child<QLineEdit>("txtOwnPh1")->setText(QStringLiteral("6.8"));
    QTest::mouseClick(rig.take(1), Qt::LeftButton);
    QCOMPARE(rig.f.session.buffers().point(0)->point.ph, 6.8);
    rig.f.child<QLineEdit>("txtOwnPh1")->setText(QStringLiteral("6.9"));
    QVERIFY(!rig.f.session.buffers().point(0));
    QVERIFY(rig.f.dialogs.messages.isEmpty());
}

void TestBufferWindow::applyWithoutPoints()
{
    BufferRig rig;
    QTest::mouseClick(rig.f.child<QPushButton>("cmdApply"), Qt::LeftButton);
    QCOMPARE(rig.f.dialogs.messageTexts(), QStringList{BufferTexts::NoPoints});
    QCOMPARE(rig.f.child<QLineEdit>("txtOffset")->text(), QStringLiteral("2.5777"));
}

QTEST_MAIN(TestBufferWindow)
#include "tst_bufferwindow.moc"
