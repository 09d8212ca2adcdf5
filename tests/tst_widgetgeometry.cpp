// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument widgets' pure geometry: scale ticks and labels, knob angles,
// where a slide draws its parts.
#include "measure/textforms.h"
#include "ui/common/placement.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/scale.h"
#include "ui/widgets/slidegeometry.h"

#include <QTest>

Q_DECLARE_METATYPE(SlideGeometry::Layout)

class TestWidgetGeometry : public QObject
{
    Q_OBJECT

private slots:
    void scaleTicks_data();
    void scaleTicks();
    void scalePosition_data();
    void scalePosition();
    void scaleLabelsReadAsNumbers_data();
    void scaleLabelsReadAsNumbers();
    void knobAngles_data();
    void knobAngles();
    void knobTurns_data();
    void knobTurns();
    void slideTrack_data();
    void slideTrack();
    void slideBarAndPointer_data();
    void slideBarAndPointer();
    void slideEndLabelsStayInside_data();
    void slideEndLabelsStayInside();
    void listBesideTheMainWindow_data();
    void listBesideTheMainWindow();
};

void TestWidgetGeometry::scaleTicks_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QList<double>>("ticks");
    // The thermistor slides: 2 would fit but misses both ends; 5 meets them.
    QTest::newRow("5 to 25, thermistor slide")
        << 5.0 << 25.0 << 494.0 << 42.0 << QList<double>{5, 10, 15, 20, 25};
    QTest::newRow("5 to 25, room for three")
        << 5.0 << 25.0 << 130.0 << 42.0 << QList<double>{5, 25};
    // No nice step divides both 25 and 400: the hundreds and both ends.
    QTest::newRow("25 to 400, tank knob")
        << 25.0 << 400.0 << 140.0 << 26.0 << QList<double>{25, 100, 200, 300, 400};
    QTest::newRow("25 to 400, crowded end dropped")
        << 25.0 << 400.0 << 120.0 << 26.0 << QList<double>{25, 200, 300, 400};
    QTest::newRow("0 to 30, thermistor knob")
        << 0.0 << 30.0 << 118.0 << 26.0 << QList<double>{0, 10, 20, 30};
    QTest::newRow("0 to 20, pH knob")
        << 0.0 << 20.0 << 118.0 << 26.0 << QList<double>{0, 5, 10, 15, 20};
    QTest::newRow("0 to 5, flow slide")
        << 0.0 << 5.0 << 250.0 << 40.0 << QList<double>{0, 1, 2, 3, 4, 5};
    QTest::newRow("0 to 2, litres slide")
        << 0.0 << 2.0 << 100.0 << 20.0 << QList<double>{0, 0.5, 1, 1.5, 2};
    QTest::newRow("fractions either side of 0")
        << -0.5 << 0.5 << 100.0 << 20.0 << QList<double>{-0.5, 0, 0.5};
    QTest::newRow("too short for two labels") << 0.0 << 30.0 << 20.0 << 26.0 << QList<double>{0};
    QTest::newRow("equal ends") << 10.0 << 10.0 << 100.0 << 20.0 << QList<double>{};
    QTest::newRow("reversed") << 10.0 << 5.0 << 100.0 << 20.0 << QList<double>{};
    QTest::newRow("not finite") << qQNaN() << 5.0 << 100.0 << 20.0 << QList<double>{};
    QTest::newRow("no length") << 0.0 << 5.0 << 0.0 << 20.0 << QList<double>{};
}

void TestWidgetGeometry::scaleTicks()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, length);
    QFETCH(double, spacing);
    QFETCH(QList<double>, ticks);
    const QList<double> got = Scale::ticks(minimum, maximum, length, spacing);
    QCOMPARE(got.size(), ticks.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(qFuzzyCompare(1 + got[i], 1 + ticks[i]), qPrintable(QString::number(got[i])));
    if (!got.isEmpty()) { // the ends exactly, so their labels read as the knob's ends
        QCOMPARE(got.front(), minimum);
        if (got.size() > 1)
            QCOMPARE(got.back(), maximum);
    }
}

void TestWidgetGeometry::scalePosition_data()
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

void TestWidgetGeometry::scalePosition()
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

void TestWidgetGeometry::scaleLabelsReadAsNumbers_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << "C" << 25.0 << "25";
    QTest::newRow("fraction") << "C" << 0.2 << "0.2";
    QTest::newRow("decimal comma") << "de_DE" << 1.5 << "1,5";
    QTest::newRow("no grouping") << "de_DE" << 12000.0 << "12000";
    QTest::newRow("no minus zero") << "C" << -0.0 << "0";
    QTest::newRow("summed step") << "C" << 3 * 0.1 << "0.3";
    QTest::newRow("tiny") << "C" << 1e-05 << numberToText(1e-05);
}

// The scales print numbers as the read-outs do, so a tick and a read-out of
// the same value look alike.
void TestWidgetGeometry::scaleLabelsReadAsNumbers()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    const QString got = Scale::labelText(value);
    const QString readout = numberToText(value);
    QLocale::setDefault(saved);
    QCOMPARE(got, text);
    QCOMPARE(got, readout);
}

void TestWidgetGeometry::knobAngles_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("angle");
    QTest::newRow("minimum lower left") << 0.0 << 225.0;
    QTest::newRow("middle at the top") << 15.0 << 90.0;
    QTest::newRow("maximum lower right") << 30.0 << -45.0;
    QTest::newRow("below clamps") << -5.0 << 225.0;
}

void TestWidgetGeometry::knobAngles()
{
    QFETCH(double, value);
    QFETCH(double, angle);
    QCOMPARE(Knob::angleForValue(value, 0, 30), angle);
    if (value >= 0)
        QCOMPARE(Knob::valueForAngle(angle, 0, 30), value);
}

void TestWidgetGeometry::knobTurns_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("change"); // on a 0 to 30 knob
    QTest::newRow("clockwise a quarter") << 90.0 << 0.0 << 10.0;
    QTest::newRow("counter-clockwise a quarter") << 0.0 << 90.0 << -10.0;
    QTest::newRow("clockwise across the wrap") << -170.0 << 170.0 << 20.0 / 9;
    QTest::newRow("counter-clockwise across the wrap") << 170.0 << -170.0 << -20.0 / 9;
    QTest::newRow("no turn") << 45.0 << 45.0 << 0.0;
}

void TestWidgetGeometry::knobTurns()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, change);
    QVERIFY(qFuzzyCompare(1 + Knob::valueChangeForTurn(from, to, 0, 30), 1 + change));
    QCOMPARE(Knob::valueChangeForTurn(from, to, 20, 20), 0.0); // an empty scale
}

using SlideGeometry::Layout;

void TestWidgetGeometry::slideTrack_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QRectF>("track");
    QTest::newRow("vertical indicator with caption")
        << Layout{{61, 285}, Qt::Vertical, false, 13, 11, 0} << QRectF(44, 22, 14, 254);
    QTest::newRow("selector, pointer at the left")
        << Layout{{57, 65}, Qt::Vertical, true, 0, 11, 0} << QRectF(5, 9, 14, 47);
    QTest::newRow("horizontal, room for end labels")
        << Layout{{521, 41}, Qt::Horizontal, false, 0, 11, 10} << QRectF(13, 3, 495, 14);
    QTest::newRow("too small keeps a track")
        << Layout{{20, 10}, Qt::Vertical, false, 0, 11, 0} << QRectF(3, 9, 14, 1);
}

void TestWidgetGeometry::slideTrack()
{
    QFETCH(Layout, layout);
    QFETCH(QRectF, track);
    QCOMPARE(SlideGeometry::track(layout), track);
}

void TestWidgetGeometry::slideBarAndPointer_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<double>("along");
    QTest::addColumn<QRectF>("bar");
    QTest::addColumn<QPointF>("point");
    // Track (10, 20) 14 x 100 vertical, 100 x 14 horizontal; the bar sits
    // 2 px inside the channel's frame and fills it in proportion.
    QTest::newRow("vertical empty")
        << int(Qt::Vertical) << 0.0 << QRectF(12, 118, 10, 0) << QPointF(17, 120);
    QTest::newRow("vertical half")
        << int(Qt::Vertical) << 50.0 << QRectF(12, 70, 10, 48) << QPointF(17, 70);
    QTest::newRow("vertical full")
        << int(Qt::Vertical) << 100.0 << QRectF(12, 22, 10, 96) << QPointF(17, 20);
    QTest::newRow("horizontal quarter")
        << int(Qt::Horizontal) << 25.0 << QRectF(12, 22, 24, 10) << QPointF(35, 27);
    QTest::newRow("horizontal full")
        << int(Qt::Horizontal) << 100.0 << QRectF(12, 22, 96, 10) << QPointF(110, 27);
}

void TestWidgetGeometry::slideBarAndPointer()
{
    QFETCH(int, orientation);
    QFETCH(double, along);
    QFETCH(QRectF, bar);
    QFETCH(QPointF, point);
    const auto o = Qt::Orientation(orientation);
    const QRectF track = o == Qt::Vertical ? QRectF(10, 20, 14, 100) : QRectF(10, 20, 100, 14);
    QCOMPARE(SlideGeometry::bar(track, o, along), bar);
    QCOMPARE(SlideGeometry::pointAt(track, o, along), point);
    QCOMPARE(SlideGeometry::alongAt(track, o, point), along);
    QCOMPARE(SlideGeometry::thumb(track, o, along).center(), point);
    const QLineF mark = SlideGeometry::peakMark(track, o, along);
    QVERIFY(track.contains(mark.p1()) && track.contains(mark.p2()));
    QCOMPARE((mark.p1() + mark.p2()) / 2, point);
}

void TestWidgetGeometry::slideEndLabelsStayInside_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<double>("textWidth");
    QTest::newRow("thermistor slide") << Layout{{521, 41}, Qt::Horizontal, false, 0, 11, 9} << 16.0;
    QTest::newRow("flow slide") << Layout{{61, 285}, Qt::Vertical, false, 13, 11, 0} << 6.0;
    QTest::newRow("selector") << Layout{{57, 65}, Qt::Vertical, true, 0, 11, 0} << 20.0;
}

// Both end labels are whole: inside the widget and below any caption.
void TestWidgetGeometry::slideEndLabelsStayInside()
{
    QFETCH(Layout, layout);
    QFETCH(double, textWidth);
    const QRectF track = SlideGeometry::track(layout);
    const QRectF widget(QPointF(0, layout.captionHeight), QSizeF(layout.size));
    for (double along : {0.0, SlideGeometry::trackLength(track, layout.orientation)}) {
        const auto place = SlideGeometry::tickPlace(layout, track, along, textWidth);
        QVERIFY2(widget.contains(place.label), qPrintable(QStringLiteral("at %1").arg(along)));
        QVERIFY(place.label.width() >= textWidth);
        QVERIFY(!place.label.intersects(track));
    }
}

void TestWidgetGeometry::listBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<int>("clearTo"); // the main window's menus and read-outs end there
    QTest::addColumn<QSize>("list");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("at");
    const QRect screen(0, 0, 1920, 1080);
    QTest::newRow("right") << QRect(0, 0, 1000, 700) << 350 << QSize(600, 400) << screen
                           << QPoint(1000, 0);
    QTest::newRow("right, just") << QRect(0, 0, 1320, 700) << 350 << QSize(600, 400) << screen
                                 << QPoint(1320, 0);
    QTest::newRow("left") << QRect(700, 100, 1000, 700) << 450 << QSize(600, 400) << screen
                          << QPoint(100, 100);
    QTest::newRow("below") << QRect(100, 0, 1500, 600) << 300 << QSize(600, 400) << screen
                           << QPoint(100, 600);
    QTest::newRow("below, kept on screen")
        << QRect(1500, 0, 400, 600) << 300 << QSize(1600, 400) << screen << QPoint(320, 600);
    QTest::newRow("beside, raised to fit")
        << QRect(0, 900, 1000, 100) << 950 << QSize(600, 400) << screen << QPoint(1000, 680);
    QTest::newRow("no room: raised to the screen's foot")
        << QRect(0, 0, 1900, 1000) << 500 << QSize(600, 400) << screen << QPoint(0, 680);
    QTest::newRow("no room: never over the read-outs")
        << QRect(0, 0, 1900, 1000) << 800 << QSize(600, 400) << screen << QPoint(0, 800);
    QTest::newRow("second screen") << QRect(1920, 0, 1000, 700) << 350 << QSize(600, 400)
                                   << QRect(1920, 0, 1920, 1080) << QPoint(2920, 0);
}

void TestWidgetGeometry::listBesideTheMainWindow()
{
    QFETCH(QRect, main);
    QFETCH(int, clearTo);
    QFETCH(QSize, list);
    QFETCH(QRect, screen);
    QFETCH(QPoint, at);
    const QRect keepClear(main.topLeft(), QPoint(main.right(), clearTo - 1));
    const QPoint got = placeBeside(main, keepClear, list, screen);
    QCOMPARE(got, at);
    const QRect placed(got, list);
    QVERIFY(!placed.intersects(keepClear));
    QVERIFY(screen.contains(placed.topLeft()));
}

QTEST_MAIN(TestWidgetGeometry)
#include "tst_widgetgeometry.moc"
