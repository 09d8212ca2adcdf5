// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the instrument widgets side by side into a PNG, so their look can
// be reviewed without the instrument: widgetshot OUT.png
#include "ui/widgets/knob.h"
#include "ui/widgets/readoutlabel.h"
#include "ui/widgets/selector.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QWidget panel;
    auto *row = new QHBoxLayout(&panel);

    auto *buttons = new QVBoxLayout;
    auto *on = new TwoStateButton(QStringLiteral("Disable QEV"), QStringLiteral("Enable QEV"));
    on->setIndicator(true);
    on->setValue(true);
    auto *off = new TwoStateButton(QStringLiteral("Pause plot"), QStringLiteral("Plot"));
    off->setIndicator(true);
    auto *plain = new TwoStateButton(QStringLiteral("Stop"), QStringLiteral("Start"));
    plain->setValue(true);
    // A momentary "Reset" after a click: its value has toggled, it looks up.
    auto *reset = new TwoStateButton(QStringLiteral("Reset"), QStringLiteral("Reset"));
    reset->setMomentary(true);
    reset->setValue(true);
    for (auto *b : {on, off, plain, reset}) {
        b->setFixedSize(77, 29);
        buttons->addWidget(b);
    }
    for (const QString &text : {QStringLiteral("2.5777"), QStringLiteral("123456.78")}) {
        auto *readout = new ReadoutLabel(text);
        readout->setFixedSize(97, 33);
        buttons->addWidget(readout);
    }
    buttons->addStretch();
    row->addLayout(buttons);

    auto *flow = new Slide(Qt::Vertical);
    flow->setCaption(QStringLiteral("L/min"));
    flow->setMinimum(0);
    flow->setMaximum(5);
    flow->setValueWithoutPeakHold(0);
    for (double v : {1.2, 4.1, 2.8, 3.35})
        flow->setValue(v);
    flow->setFixedSize(61, 285);
    row->addWidget(flow);

    auto *selector = new Selector(Qt::Vertical);
    selector->setMinimum(0);
    selector->setMaximum(3);
    selector->setScaleLabels(
        {{0, QStringLiteral("Zoom")}, {1, QStringLiteral("Pan")}, {2, QStringLiteral("Cursor ")}});
    selector->setValue(1);
    selector->setFixedSize(57, 65);
    row->addWidget(selector, 0, Qt::AlignTop);

    auto *knobs = new QVBoxLayout;
    auto *knob = new Knob;
    knob->setRange(25, 400);
    knob->setValue(150);
    knob->setCaption(QStringLiteral("Total Liters tank scale"));
    knob->setFixedSize(109, 105);
    auto *maxKnob = new Knob;
    maxKnob->setRange(0, 30);
    maxKnob->setValue(25);
    maxKnob->setCaption(QStringLiteral("Max."));
    maxKnob->setFixedSize(97, 89);
    knobs->addWidget(knob);
    knobs->addWidget(maxKnob);
    knobs->addStretch();
    row->addLayout(knobs);

    auto *therm = new Slide(Qt::Horizontal);
    therm->setMinimum(5);
    therm->setMaximum(25);
    therm->setValueWithoutPeakHold(5);
    for (double v : {18.0, 21.5, 19.2})
        therm->setValue(v);
    therm->setFixedSize(521, 41);
    row->addWidget(therm, 0, Qt::AlignTop);

    panel.show();
    return panel.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
