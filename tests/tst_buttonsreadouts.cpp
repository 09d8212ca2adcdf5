// SPDX-License-Identifier: GPL-3.0-or-later
// The two-state buttons and the read-outs as the operator sees them.
#include "ui/widgets/readoutlabel.h"
#include "ui/widgets/twostatebutton.h"

#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>

namespace {

// Records how a button was drawn: the panel's state and each text's font.
class RecordingStyle : public QProxyStyle
{
public:
    struct Text
    {
        QString text;
        QFont font;
        QRect rect;
    };
    // Mutable because the style's draw methods are const. The state holds the last panel painted
    // only, while the list below grows by one entry for each text drawn and is not cleared, so a
    // test that counts entries must control how often it paints.
    mutable QStyle::State panelState;
    mutable QList<Text> texts;

    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p,
                       const QWidget *w) const override
    {
        // Other primitives pass through unrecorded, so they cannot overwrite the panel's state.
        if (pe == PE_PanelButtonCommand)
            panelState = opt->state;
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
    void drawItemText(QPainter *p, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                      const QString &text, QPalette::ColorRole role) const override
    {
        // The call carries no font argument. The painter's current font is the one the text is
        // really drawn in, after any fitting done by the button.
        texts.append({text, p->font(), rect});
        QProxyStyle::drawItemText(p, rect, flags, pal, enabled, text, role);
    }
};

// Takes a pixel as figure ink only when green clearly dominates: white fails on red and blue, and
// a dim edge pixel such as (0, 100, 0) fails because green must exceed 128.
bool isReadoutGreen(QRgb c)
{
    return qGreen(c) > 128 && qRed(c) < 100 && qBlue(c) < 100;
}

} // namespace

class TestButtonsReadouts : public QObject
{
    Q_OBJECT

private slots:
    void buttonNotifiesOncePerChange();
    void buttonClickAndKeyboard();
    void buttonShowsTextOfState();
    void momentaryButtonComesBackUp_data();
    void momentaryButtonComesBackUp();
    void buttonTextsShareOneSize_data();
    void buttonTextsShareOneSize();
    void readoutShowsWholeText_data();
    void readoutShowsWholeText();
};

void TestButtonsReadouts::buttonNotifiesOncePerChange()
{
    TwoStateButton b(QStringLiteral("Stop"), QStringLiteral("Start"));
    QSignalSpy spy(&b, &TwoStateButton::valueChanged);
    b.setValue(true);
    b.setValue(true); // no change, no notification
    b.setValue(false);
    // Three calls but two changes: off to on, a repeat, on to off. This also relies on a new
    // button starting in the off state.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TestButtonsReadouts::buttonClickAndKeyboard()
{
    TwoStateButton b(QStringLiteral("On"), QStringLiteral("Off"));
    b.show();
    QSignalSpy spy(&b, &TwoStateButton::valueChanged);
    QTest::mouseClick(&b, Qt::LeftButton);
    QCOMPARE(b.value(), true);
    b.setFocus();
    // Space presses a focused Qt button just as the mouse does, so it toggles the value from the
    // click back to false and brings the second notification.
    QTest::keyClick(&b, Qt::Key_Space);
    QCOMPARE(b.value(), false);
    QCOMPARE(spy.size(), 2);

    // Qt drops mouse input to a disabled widget, so the click below adds no notification. The
    // third one comes from setValue(), which is not bound to the enabled state.
    b.setEnabled(false);
    QTest::mouseClick(&b, Qt::LeftButton);
    QCOMPARE(b.value(), false);
    b.setValue(true); // the program still can
    QCOMPARE(spy.size(), 3);
}

void TestButtonsReadouts::buttonShowsTextOfState()
{
    // The text for on is the first argument and the text for off the second, so a new button,
    // being off, shows the second.
    TwoStateButton b(QStringLiteral("Disable QEV"), QStringLiteral("Enable QEV"));
    QCOMPARE(b.text(), QStringLiteral("Enable QEV"));
    b.setValue(true);
    QCOMPARE(b.text(), QStringLiteral("Disable QEV"));
    TwoStateButton reset(QStringLiteral("Reset"), QStringLiteral("Reset"));
    reset.setValue(true);
    QCOMPARE(reset.text(), QStringLiteral("Reset"));
}

void TestButtonsReadouts::momentaryButtonComesBackUp_data()
{
    QTest::addColumn<bool>("momentary");
    QTest::newRow("momentary") << true;
    QTest::newRow("latching") << false;
}

// A "Reset" is down only while held, yet still toggles and notifies once per
// click; a latching switch stays down while on.
void TestButtonsReadouts::momentaryButtonComesBackUp()
{
    QFETCH(bool, momentary);
    // Declared before the button so that it is destroyed after it: setStyle() does not take
    // ownership, and the button must not outlive its style.
    RecordingStyle style;
    TwoStateButton b(QStringLiteral("Reset"), QStringLiteral("Reset"));
    b.setStyle(&style);
    b.setMomentary(momentary);
    b.resize(73, 21);
    QSignalSpy spy(&b, &TwoStateButton::valueChanged);

    // Each pass is one full click. The value goes to true on the first release and back to false
    // on the second, in both kinds of button.
    for (bool expected : {true, false}) {
        QTest::mousePress(&b, Qt::LeftButton);
        // grab() paints at once, even though the button is never shown, so the recorded state
        // belongs to this moment and not to an earlier paint.
        b.grab();
        QVERIFY(style.panelState & QStyle::State_Sunken); // held down
        QTest::mouseRelease(&b, Qt::LeftButton);
        b.grab();
        QCOMPARE(b.value(), expected);
        const bool lookDown = style.panelState & QStyle::State_Sunken;
        // Latching: down after the first click (!false && true), up after the second. Momentary:
        // up after both, although the value still alternates.
        QCOMPARE(lookDown, !momentary && expected);
    }
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TestButtonsReadouts::buttonTextsShareOneSize_data()
{
    QTest::addColumn<QString>("onText");
    QTest::addColumn<QString>("offText");
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<QSize>("size");
    // Tells whether the row's texts are too large for its button at 9 points, so that a smaller
    // font must be used for both.
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("pH switch") << "Disable QEV"
                               << "Enable QEV" << true << QSize(77, 29) << true;
    // The two texts differ most in length here. The short one would need less shrinking by itself,
    // but must still be drawn at the size the long one forces.
    QTest::newRow("plot switch") << "Pause plot"
                                 << "Plot" << true << QSize(77, 29) << true;
    QTest::newRow("no light") << "Disable QEV"
                              << "Enable QEV" << false << QSize(77, 29) << true;
    QTest::newRow("short texts") << "Stop"
                                 << "Start" << false << QSize(73, 21) << false;
}

// Toggling does not change the text's size; the longer text still fits.
void TestButtonsReadouts::buttonTextsShareOneSize()
{
    QFETCH(QString, onText);
    QFETCH(QString, offText);
    QFETCH(bool, indicator);
    QFETCH(QSize, size);
    QFETCH(bool, shrinks);
    RecordingStyle style;
    TwoStateButton b(onText, offText);
    b.setStyle(&style);
    // The family and size are set explicitly because the 9 points are the reference against which
    // shrinking is judged below.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9);
    b.setFont(f);
    b.setIndicator(indicator);
    b.resize(size);
    // The first paint happens while the button is off and the second after it is switched on. Each
    // must draw exactly one text, which gives entry 0 the off text and entry 1 the on text.
    b.grab();
    b.setValue(true);
    b.grab();

    QCOMPARE(style.texts.size(), 2);
    QCOMPARE(style.texts.at(0).text, offText);
    QCOMPARE(style.texts.at(1).text, onText);
    const QFont off = style.texts.at(0).font;
    const QFont on = style.texts.at(1).font;
    QCOMPARE(on.pointSizeF(), off.pointSizeF());
    QCOMPARE(on.pointSizeF() < 9, shrinks);
    // Both texts are measured in one font, which is enough because the two sizes were just found
    // equal. The wider one is held against the rectangle the button handed to the style for
    // drawing.
    const int longer = std::max(QFontMetrics(on).horizontalAdvance(onText),
                                QFontMetrics(on).horizontalAdvance(offText));
    QVERIFY(longer <= style.texts.at(1).rect.width());
}

void TestButtonsReadouts::readoutShowsWholeText_data()
{
    QTest::addColumn<QString>("text");
    // True where the text must keep the full 18 points; the other rows may shrink, within the
    // limit checked in the test.
    QTest::addColumn<bool>("designSize");
    QTest::newRow("design text") << "000" << true;
    QTest::newRow("total litres") << "123456.78" << false;
    QTest::newRow("negative volts") << "-1234.5678" << false;
    QTest::newRow("frequency limit") << "90000" << false;
    QTest::newRow("exponent") << "1E-05" << false;
    QTest::newRow("pH volts") << "2.5777" << false;
    QTest::newRow("blank after switch-off") << "" << true;
}

void TestButtonsReadouts::readoutShowsWholeText()
{
    QFETCH(QString, text);
    QFETCH(bool, designSize);
    ReadoutLabel label(QStringLiteral("000"));
    label.resize(97, 33); // 1452 x 492 twips
    label.setText(text);
    // The area inside the frame. Both the font's measured width and the painted pixels are judged
    // against it, not against the whole widget.
    const QRect room = label.contentsRect();
    const QFont used = label.fittedFont();
    // Shrinking has a floor of 0.6 * 18 = 10.8 points, so a long text may not be made to fit by
    // becoming unreadably small.
    QVERIFY(used.pointSizeF() >= 0.6 * 18);
    if (designSize)
        QCOMPARE(used.pointSizeF(), 18.0);
    QVERIFY(QFontMetrics(used).horizontalAdvance(text) <= room.width());

    // As the operator sees it: the figures stay clear of the box's sides,
    // centred, green on black.
    const QImage image = label.grab().toImage();
    int left = room.right() + 1;
    int right = room.left() - 1;
    for (int y = room.top(); y <= room.bottom(); ++y) {
        for (int x = room.left(); x <= room.right(); ++x) {
            if (isReadoutGreen(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // The corner of the inner area must be plain background. It is checked before the return
    // below, so the blank row also proves that its box is painted black.
    QCOMPARE(image.pixel(room.topLeft()), qRgb(0, 0, 0));
    if (text.isEmpty())
        return;
    // Both comparisons are strict: ink in the outermost column on either side fails, so at least
    // one blank column must remain there.
    QVERIFY2(left > room.left() && right < room.right(),
             qPrintable(QStringLiteral("ink from %1 to %2").arg(left).arg(right)));
    // Compares the blank columns on the two sides. With an inner area from 2 to 94 and ink from 20
    // to 77 they are 18 and 17, a difference of 1; up to 3 is accepted.
    QVERIFY(std::abs((left - room.left()) - (room.right() - right)) <= 3);
}

QTEST_MAIN(TestButtonsReadouts)
#include "tst_buttonsreadouts.moc"
