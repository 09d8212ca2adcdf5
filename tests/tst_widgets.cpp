// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument widgets: notifications, scales and peak hold.
#include "ui/widgets/knob.h"
#include "ui/widgets/scale.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void buttonNotifiesOncePerChange();
    void buttonClickAndKeyboard();
    void buttonShowsTextOfState();
    void knobKeys_data();
    void knobKeys();
    void knobWheelAndDrag();
    void knobAngles_data();
    void knobAngles();
    void scaleChangesLeaveValue();
    void slidePeakHoldResets();
    void slideEmptyScaleDraws_data();
    void slideEmptyScaleDraws();
    void selectorPicksWholePositions();
    void scaleTicks_data();
    void scaleTicks();
    void scalePosition_data();
    void scalePosition();
};

void TestWidgets::buttonNotifiesOncePerChange()
{
    TwoStateButton b(QStringLiteral("Stop"), QStringLiteral("Start"));
    QSignalSpy spy(&b, &TwoStateButton::valueChanged);
    b.setValue(true);
    b.setValue(true); // no change, no notification
    b.setValue(false);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TestWidgets::buttonClickAndKeyboard()
{
    TwoStateButton b(QStringLiteral("On"), QStringLiteral("Off"));
    b.show();
    QSignalSpy spy(&b, &TwoStateButton::valueChanged);
    QTest::mouseClick(&b, Qt::LeftButton);
    QCOMPARE(b.value(), true);
    b.setFocus();
    QTest::keyClick(&b, Qt::Key_Space);
    QCOMPARE(b.value(), false);
    QCOMPARE(spy.size(), 2);

    b.setEnabled(false);
    QTest::mouseClick(&b, Qt::LeftButton);
    QCOMPARE(b.value(), false);
    b.setValue(true); // the program still can
    QCOMPARE(spy.size(), 3);
}

void TestWidgets::buttonShowsTextOfState()
{
    TwoStateButton b(QStringLiteral("Disable QEV"), QStringLiteral("Enable QEV"));
    QCOMPARE(b.text(), QStringLiteral("Enable QEV"));
    b.setValue(true);
    QCOMPARE(b.text(), QStringLiteral("Disable QEV"));
    TwoStateButton reset(QStringLiteral("Reset"), QStringLiteral("Reset"));
    reset.setValue(true);
    QCOMPARE(reset.text(), QStringLiteral("Reset"));
}

void TestWidgets::knobKeys_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("notifications");
    QTest::newRow("up") << 10.0 << int(Qt::Key_Up) << 11.0 << 1;
    QTest::newRow("down") << 10.0 << int(Qt::Key_Down) << 9.0 << 1;
    QTest::newRow("page up") << 10.0 << int(Qt::Key_PageUp) << 20.0 << 1;
    QTest::newRow("home") << 10.0 << int(Qt::Key_Home) << 0.0 << 1;
    QTest::newRow("end") << 10.0 << int(Qt::Key_End) << 30.0 << 1;
    QTest::newRow("up at the end stays") << 30.0 << int(Qt::Key_Up) << 30.0 << 0;
    QTest::newRow("down at the start stays") << 0.0 << int(Qt::Key_Down) << 0.0 << 0;
}

void TestWidgets::knobKeys()
{
    QFETCH(double, start);
    QFETCH(int, key);
    QFETCH(double, expected);
    QFETCH(int, notifications);
    Knob k;
    k.setRange(0, 30);
    k.setValue(start);
    QSignalSpy spy(&k, &Knob::valueChanged);
    QTest::keyClick(&k, Qt::Key(key));
    QCOMPARE(k.value(), expected);
    QCOMPARE(spy.size(), notifications);
}

void TestWidgets::knobWheelAndDrag()
{
    Knob k;
    k.setRange(25, 400);
    k.setValue(25);
    k.resize(110, 105);
    k.show();
    QVERIFY(QTest::qWaitForWindowExposed(&k));
    QSignalSpy spy(&k, &Knob::valueChanged);

    const QPointF c(k.width() / 2.0, k.height() / 2.0);
    QWheelEvent up(c, k.mapToGlobal(c), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&k, &up);
    QCOMPARE(k.value(), 27.0);
    QCOMPARE(spy.size(), 1);

    // Each position the drag passes through is one notification.
    int seen = 0;
    connect(&k, &Knob::valueChanged, [&seen](double) { ++seen; });
    QTest::mousePress(&k, Qt::LeftButton, {}, QPoint(k.width() / 2, 2));
    QTest::mouseMove(&k, QPoint(k.width() - 2, k.height() / 3));
    QTest::mouseRelease(&k, Qt::LeftButton, {}, QPoint(k.width() - 2, k.height() / 3));
    QVERIFY(k.value() > 212.5); // past the top centre, which is the middle
    QCOMPARE(spy.size(), 1 + seen);
    QVERIFY(seen >= 1);
}

void TestWidgets::knobAngles_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("angle");
    QTest::newRow("minimum lower left") << 0.0 << 225.0;
    QTest::newRow("middle at the top") << 15.0 << 90.0;
    QTest::newRow("maximum lower right") << 30.0 << -45.0;
    QTest::newRow("below clamps") << -5.0 << 225.0;
}

void TestWidgets::knobAngles()
{
    QFETCH(double, value);
    QFETCH(double, angle);
    QCOMPARE(Knob::angleForValue(value, 0, 30), angle);
    if (value >= 0)
        QCOMPARE(Knob::valueForAngle(angle, 0, 30), value);
}

void TestWidgets::scaleChangesLeaveValue()
{
    Knob k;
    k.setRange(0, 30);
    k.setValue(25);
    QSignalSpy knobSpy(&k, &Knob::valueChanged);
    k.setRange(0, 10);
    QCOMPARE(k.value(), 25.0);

    Slide s(Qt::Horizontal);
    s.setMinimum(5);
    s.setMaximum(25);
    s.setValue(18);
    QSignalSpy slideSpy(&s, &Slide::valueChanged);
    s.setMinimum(20);
    s.setMaximum(10);
    QCOMPARE(s.value(), 18.0);
    QCOMPARE(s.minimum(), 20.0);
    QCOMPARE(s.maximum(), 10.0);
    QCOMPARE(knobSpy.size(), 0);
    QCOMPARE(slideSpy.size(), 0);
}

void TestWidgets::slidePeakHoldResets()
{
    Slide s;
    s.setMinimum(5);
    s.setMaximum(25);
    QVERIFY(s.peakHold()->isEmpty());
    for (double v : {18.0, 12.5, 21.0, 16.0})
        s.setValue(v);
    QCOMPARE(s.peakHold()->minimum(), 12.5);
    QCOMPARE(s.peakHold()->maximum(), 21.0);
    s.peakHold()->reset();
    QVERIFY(s.peakHold()->isEmpty());
    s.setValue(17);
    QCOMPARE(s.peakHold()->minimum(), 17.0);
    QCOMPARE(s.peakHold()->maximum(), 17.0);
}

void TestWidgets::slideEmptyScaleDraws_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::newRow("equal ends") << 20.0 << 20.0;
    QTest::newRow("minimum above maximum") << 20.0 << 10.0;
}

void TestWidgets::slideEmptyScaleDraws()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        Slide s(o);
        s.resize(o == Qt::Vertical ? QSize(61, 285) : QSize(521, 41));
        s.setMinimum(minimum);
        s.setMaximum(maximum);
        s.setValue(15);
        s.setInteractive(true);
        const QImage image = s.grab().toImage();
        QVERIFY(!image.isNull());
        // No bar: nothing of the bar's colour anywhere.
        bool barDrawn = false;
        for (int y = 0; y < image.height() && !barDrawn; ++y)
            for (int x = 0; x < image.width() && !barDrawn; ++x)
                barDrawn = qBlue(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 90;
        QVERIFY(!barDrawn);
        // The operator cannot pick a value on an empty scale.
        QTest::keyClick(&s, Qt::Key_Up);
        QCOMPARE(s.value(), 15.0);
    }
}

void TestWidgets::selectorPicksWholePositions()
{
    Slide s;
    s.setSelector(true);
    s.setMinimum(0);
    s.setMaximum(3);
    s.setValue(1);
    s.resize(57, 65);
    QSignalSpy spy(&s, &Slide::valueChanged);
    QTest::keyClick(&s, Qt::Key_Up);
    QTest::keyClick(&s, Qt::Key_Up);
    QTest::keyClick(&s, Qt::Key_Up); // already at the top
    QCOMPARE(s.value(), 3.0);
    QTest::keyClick(&s, Qt::Key_Home);
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(0).at(0).toDouble(), 2.0);
    QCOMPARE(spy.at(2).at(0).toDouble(), 0.0);
}

void TestWidgets::scaleTicks_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QList<double>>("ticks");
    QTest::newRow("0 to 5, room for six")
        << 0.0 << 5.0 << 250.0 << 40.0 << QList<double>{0, 1, 2, 3, 4, 5};
    QTest::newRow("0 to 30, room for four")
        << 0.0 << 30.0 << 160.0 << 40.0 << QList<double>{0, 10, 20, 30};
    QTest::newRow("5 to 25") << 5.0 << 25.0 << 500.0 << 60.0 << QList<double>{5, 10, 15, 20, 25};
    QTest::newRow("25 to 400") << 25.0 << 400.0 << 200.0 << 40.0
                               << QList<double>{100, 200, 300, 400};
    QTest::newRow("fractions") << -0.5 << 0.5 << 100.0 << 20.0
                               << QList<double>{-0.4, -0.2, 0, 0.2, 0.4};
    QTest::newRow("empty scale") << 10.0 << 10.0 << 100.0 << 20.0 << QList<double>{};
    QTest::newRow("reversed scale") << 10.0 << 5.0 << 100.0 << 20.0 << QList<double>{};
}

void TestWidgets::scaleTicks()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, length);
    QFETCH(double, spacing);
    QFETCH(QList<double>, ticks);
    const QList<double> got = Scale::ticks(minimum, maximum, length, spacing);
    QCOMPARE(got.size(), ticks.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY(qFuzzyCompare(1 + got[i], 1 + ticks[i]));
}

void TestWidgets::scalePosition_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("position"); // -1: none
    QTest::newRow("middle") << 15.0 << 5.0 << 25.0 << 50.0;
    QTest::newRow("below clamps") << 0.0 << 5.0 << 25.0 << 0.0;
    QTest::newRow("above clamps") << 40.0 << 5.0 << 25.0 << 100.0;
    QTest::newRow("empty scale") << 15.0 << 20.0 << 20.0 << -1.0;
    QTest::newRow("reversed") << 15.0 << 25.0 << 10.0 << -1.0;
    QTest::newRow("not finite") << qQNaN() << 5.0 << 25.0 << -1.0;
}

void TestWidgets::scalePosition()
{
    QFETCH(double, value);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, position);
    const auto p = Scale::position(value, minimum, maximum, 100);
    QCOMPARE(p.has_value(), position >= 0);
    if (p) {
        QCOMPARE(*p, position);
        QCOMPARE(*Scale::valueAt(*p, minimum, maximum, 100), std::clamp(value, minimum, maximum));
    }
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
