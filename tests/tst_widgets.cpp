// SPDX-License-Identifier: GPL-3.0-or-later
// The knob and the slide as the operator and the program use them.
#include "ui/widgets/knob.h"
#include "ui/widgets/selector.h"
#include "ui/widgets/slide.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtMath>

namespace {

// A point on a knob's dial at an angle (degrees, counter-clockwise from
// three o'clock), well inside the dial.
QPoint onDial(const Knob &k, double degrees)
{
    const QRectF dial = k.dialRect();
    const double a = qDegreesToRadians(degrees);
    const double r = dial.width() * 0.35;
    return (dial.center() + QPointF(std::cos(a), -std::sin(a)) * r).toPoint();
}

} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void knobKeys_data();
    void knobKeys();
    void knobWheel();
    void knobClickChangesNothing_data();
    void knobClickChangesNothing();
    void knobDragTurnsFromWhereItStands_data();
    void knobDragTurnsFromWhereItStands();
    void knobSizesItselfFromItsFont_data();
    void knobSizesItselfFromItsFont();
    void scaleChangesLeaveValue();
    void slidePeakHoldResets();
    void slideValueWithoutPeakHold();
    void slideRecordsRepeatedReading();
    void slideEmptyScaleDraws_data();
    void slideEmptyScaleDraws();
    void slideLabelsBothEnds_data();
    void slideLabelsBothEnds();
    void selectorPicksWholePositions();
};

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
    QTest::newRow("off the grid snaps") << 10.4 << int(Qt::Key_Up) << 11.0 << 1;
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

void TestWidgets::knobWheel()
{
    Knob k;
    k.setRange(25, 400);
    k.setValue(25);
    k.resize(109, 105);
    QSignalSpy spy(&k, &Knob::valueChanged);
    const QPointF c(k.width() / 2.0, k.height() / 2.0);
    QWheelEvent up(c, k.mapToGlobal(c), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&k, &up);
    QCOMPARE(k.value(), 27.0);
    QCOMPARE(spy.size(), 1);
}

void TestWidgets::knobClickChangesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("caption") << "caption";
    QTest::newRow("dial, top") << "top";
    QTest::newRow("dial, lower left") << "lower left";
    QTest::newRow("scale label") << "label";
}

// A click only takes hold of the knob; neither the dial nor the caption
// below it jumps the value to the angle under the pointer, and the caption
// and the labels are not handles.
void TestWidgets::knobClickChangesNothing()
{
    QFETCH(QString, where);
    Knob k;
    k.setCaption(QStringLiteral("Max."));
    k.setRange(0, 30);
    k.setValue(25);
    k.resize(97, 89);
    QSignalSpy spy(&k, &Knob::valueChanged);
    QPoint at;
    if (where == QLatin1String("caption"))
        at = QPoint(k.width() / 2, k.height() - k.fontMetrics().height() / 2 - 1);
    else if (where == QLatin1String("top"))
        at = onDial(k, 90);
    else if (where == QLatin1String("lower left"))
        at = onDial(k, 225);
    else
        at = QPoint(2, k.height() / 2);
    QTest::mouseClick(&k, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&k, Qt::LeftButton, {}, at);
    QCOMPARE(k.value(), 25.0);
    if (where == QLatin1String("caption") || where == QLatin1String("label")) {
        // Only the dial turns the knob: a drag off it does nothing.
        QTest::mousePress(&k, Qt::LeftButton, {}, at);
        for (int dx = 4; dx <= 40; dx += 4)
            QTest::mouseMove(&k, at + QPoint(dx, dx / 4 - 8));
        QTest::mouseRelease(&k, Qt::LeftButton, {}, at + QPoint(40, 2));
        QCOMPARE(k.value(), 25.0);
    }
    QCOMPARE(spy.size(), 0);
}

void TestWidgets::knobDragTurnsFromWhereItStands_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QList<double>>("path"); // angles the pointer passes
    QTest::addColumn<double>("expected");
    QTest::newRow("clockwise a quarter") << 10.0 << QList<double>{90, 45, 0} << 20.0;
    QTest::newRow("counter-clockwise a quarter") << 10.0 << QList<double>{0, 45, 90} << 0.0;
    QTest::newRow("grabbed anywhere on the dial") << 10.0 << QList<double>{200, 155, 110} << 20.0;
    // Past the end stop the knob stays at 30; turning back moves it at once.
    QTest::newRow("back from the end stop")
        << 25.0 << QList<double>{90, 45, 0, -45, -90, -45, 0} << 20.0;
    QTest::newRow("jitter of a click") << 10.0 << QList<double>{90, 90.5, 89.8} << 10.0;
}

void TestWidgets::knobDragTurnsFromWhereItStands()
{
    QFETCH(double, start);
    QFETCH(QList<double>, path);
    QFETCH(double, expected);
    Knob k;
    k.setCaption(QStringLiteral("Max."));
    k.setRange(0, 30);
    k.setValue(start);
    k.resize(97, 89);
    k.show();
    QVERIFY(QTest::qWaitForWindowExposed(&k));
    QList<double> seen; // what a handler reading the knob back sees
    connect(&k, &Knob::valueChanged, &k, [&] { seen.append(k.value()); });

    QTest::mousePress(&k, Qt::LeftButton, {}, onDial(k, path.front()));
    for (double a = path.front(); double to : path.mid(1)) {
        for (int i = 1; i <= 5; ++i) // a hand moves in small steps
            QTest::mouseMove(&k, onDial(k, a + (to - a) * i / 5));
        a = to;
    }
    QTest::mouseRelease(&k, Qt::LeftButton, {}, onDial(k, path.back()));
    QCOMPARE(k.value(), expected);
    for (qsizetype i = 1; i < seen.size(); ++i)
        QVERIFY(seen[i] != seen[i - 1]); // one notification per change
    QCOMPARE(seen.isEmpty() ? start : seen.back(), expected);
}

void TestWidgets::knobSizesItselfFromItsFont_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("caption");
    for (int points : {7, 9, 14, 24}) {
        QTest::addRow("%d pt", points) << points << QString();
        QTest::addRow("%d pt, captioned", points)
            << points << QStringLiteral("Total Liters tank scale");
    }
}

void TestWidgets::knobSizesItselfFromItsFont()
{
    QFETCH(int, points);
    QFETCH(QString, caption);
    Knob k;
    k.setRange(25, 400);
    k.setCaption(caption);
    QFont font = k.font();
    font.setPointSize(points);
    k.setFont(font);
    const QFontMetrics fm(font);
    const QSize hint = k.sizeHint();
    QVERIFY(hint.width() >= k.minimumSizeHint().width());
    QVERIFY(hint.height() >= k.minimumSizeHint().height());
    k.resize(hint);
    // At its size the dial is at least four text lines across, with the end
    // labels beside it, a line of text above and the caption below all inside.
    const QRectF dial = k.dialRect();
    QVERIFY2(dial.width() >= 4.0 * fm.height(), qPrintable(QString::number(dial.width())));
    QVERIFY(dial.left() >= fm.horizontalAdvance(QStringLiteral("400")));
    QVERIFY(dial.right() <= hint.width() - fm.horizontalAdvance(QStringLiteral("400")));
    QVERIFY(dial.top() >= fm.height());
    QVERIFY(dial.bottom() <= hint.height() - (caption.isEmpty() ? 0 : fm.height()));
    QVERIFY(hint.width() >= fm.horizontalAdvance(caption));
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

// A switch-off drops the bar to 0 and creation sets a start value; neither
// is a reading, so neither may show as a peak.
void TestWidgets::slideValueWithoutPeakHold()
{
    Slide s(Qt::Horizontal);
    s.setMinimum(5);
    s.setMaximum(25);
    s.setValueWithoutPeakHold(5); // creation
    QVERIFY(s.peakHold()->isEmpty());
    s.setValue(18);
    s.setValue(21);
    QSignalSpy spy(&s, &Slide::valueChanged);
    s.setValueWithoutPeakHold(0); // switch-off
    QCOMPARE(s.value(), 0.0);
    QCOMPARE(spy.size(), 1); // handlers still hear of the change
    QCOMPARE(s.peakHold()->minimum(), 18.0);
    QCOMPARE(s.peakHold()->maximum(), 21.0);
    s.setValue(19);
    QCOMPARE(s.peakHold()->minimum(), 18.0);
}

// After a reset a steady reading, equal to what the bar shows, is marked.
void TestWidgets::slideRecordsRepeatedReading()
{
    Slide s;
    s.setMinimum(5);
    s.setMaximum(25);
    s.setValue(17);
    s.peakHold()->reset();
    s.setValue(17);
    QVERIFY(!s.peakHold()->isEmpty());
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
        const QImage image = s.grab().toImage();
        QVERIFY(!image.isNull());
        // No bar: nothing of the bar's colour anywhere.
        bool barDrawn = false;
        for (int y = 0; y < image.height() && !barDrawn; ++y)
            for (int x = 0; x < image.width() && !barDrawn; ++x)
                barDrawn = qBlue(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 90;
        QVERIFY(!barDrawn);
        QVERIFY(s.visibleLabels().isEmpty());
        // The operator cannot pick a value on an empty scale.
        Selector picker(o);
        picker.setMinimum(minimum);
        picker.setMaximum(maximum);
        picker.setValue(15);
        QTest::keyClick(&picker, Qt::Key_Up);
        QCOMPARE(picker.value(), 15.0);
    }
}

void TestWidgets::slideLabelsBothEnds_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("thermistor") << int(Qt::Horizontal) << QSize(521, 41) << 5.0 << 25.0 << "5"
                                << "25";
    QTest::newRow("thermistor, knobs at 3 and 27")
        << int(Qt::Horizontal) << QSize(521, 41) << 3.0 << 27.0 << "3"
        << "27";
    QTest::newRow("flow") << int(Qt::Vertical) << QSize(61, 285) << 0.0 << 5.0 << "0"
                          << "5";
    QTest::newRow("litres on the tank knob")
        << int(Qt::Vertical) << QSize(61, 285) << 0.0 << 375.0 << "0"
        << "375";
}

void TestWidgets::slideLabelsBothEnds()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(QString, first);
    QFETCH(QString, last);
    Slide s{Qt::Orientation(orientation)};
    s.setCaption(orientation == Qt::Vertical ? QStringLiteral("L/min") : QString());
    s.resize(size);
    s.setMinimum(minimum);
    s.setMaximum(maximum);
    const QList<Slide::ScaleLabel> labels = s.visibleLabels();
    QVERIFY(labels.size() >= 3);
    QCOMPARE(labels.front().text, first);
    QCOMPARE(labels.back().text, last);
}

void TestWidgets::selectorPicksWholePositions()
{
    Selector s;
    s.setMinimum(0);
    s.setMaximum(3);
    s.setValue(1);
    s.resize(57, 65);
    QSignalSpy spy(&s, &Selector::valueChanged);
    QTest::keyClick(&s, Qt::Key_Up);
    QTest::keyClick(&s, Qt::Key_Up);
    QTest::keyClick(&s, Qt::Key_Up); // already at the top
    QCOMPARE(s.value(), 3.0);
    QTest::keyClick(&s, Qt::Key_Home);
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(0).at(0).toDouble(), 2.0);
    QCOMPARE(spy.at(2).at(0).toDouble(), 0.0);

    // A click puts the pointer on the nearest whole position.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(12, 12)); // near the top
    QCOMPARE(s.value(), 3.0);
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(12, 40)); // a third up
    QCOMPARE(s.value(), 1.0);
    QCOMPARE(spy.size(), 5);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
