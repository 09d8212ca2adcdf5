// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmmain.h"

#include "graph.h"
#include "link/seriallink.h"
#include "measure/clock.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"
#include "statuspanel.h"
#include "twips.h"
#include "widgets/knob.h"
#include "widgets/slide.h"
#include "widgets/twostatebutton.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Kolmira QEV GUI  Ver. 1.1");
constexpr int ReadInterval = 1000; // ms, the polling cycle
constexpr int PlotInterval = 1000; // ms, one point per plot

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The faces the window was drawn with are not on Linux; these fallbacks from
// fonts-dejavu keep the look: a condensed bold face for the read-outs.
void installFontFallbacks()
{
    static const bool once = [] {
        QFont::insertSubstitutions(
            QStringLiteral("Haettenschweiler"),
            {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        return true;
    }();
    Q_UNUSED(once);
}

QFont captionFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(7.8);
    f.setBold(true);
    return f;
}

QFont readoutFont()
{
    QFont f(QStringLiteral("Haettenschweiler"));
    f.setPointSize(18);
    // Without the face itself, a bold condensed fallback keeps the look.
    f.setBold(true);
    f.setStretch(QFont::Condensed);
    return f;
}

TwoStateButton *makeButton(QWidget *parent, const char *name, const QString &onText,
                           const QString &offText, int l, int t, int w, int h,
                           bool indicator = false)
{
    auto *b = named(new TwoStateButton(onText, offText, parent), name);
    b->setIndicator(indicator);
    placeTw(b, l, t, w, h);
    return b;
}

Slide *makeSlide(QWidget *parent, const char *name, Qt::Orientation o, double min, double max,
                 double value, int l, int t, int w, int h)
{
    auto *s = named(new Slide(o, parent), name);
    s->setMinimum(min);
    s->setMaximum(max);
    s->setValue(value);
    s->peakHold()->reset(); // the creation value is not a reading
    placeTw(s, l, t, w, h);
    return s;
}

Knob *makeKnob(QWidget *parent, const char *name, const QString &caption, double min, double max,
               double value, int l, int t, int w, int h)
{
    auto *k = named(new Knob(parent), name);
    k->setCaption(caption);
    k->setRange(min, max);
    k->setValue(value);
    placeTw(k, l, t, w, h);
    return k;
}

} // namespace

frmMain::frmMain(MeasurementRecord &record, SerialLink &link, Clock &clock,
                 const QString &programFolder, QWidget *parent)
    : QMainWindow(parent), m_rec(record), m_link(link), m_clock(clock),
      m_programFolder(programFolder), m_poller(record, link, *this)
{
    installFontFallbacks();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption);

    auto *client = new QWidget(this);
    // Everything keeps its design place; the client area holds the lowest
    // group with the same margin it has at the left.
    client->setMinimumSize(twips(13212 - 120), twips(5640 + 2952 + 120));
    setCentralWidget(client);

    Frame3 = named(new QGroupBox(QStringLiteral("Electronic Flow Gauge"), client), "Frame3");
    placeTw(Frame3, 120, 180, 3792, 5352);
    Frame6 = named(new QGroupBox(QStringLiteral("pH Probe"), client), "Frame6");
    placeTw(Frame6, 4020, 180, 9072, 5352);
    Frame7 = named(new QGroupBox(QStringLiteral("Thermistors"), client), "Frame7");
    placeTw(Frame7, 120, 5640, 12972, 2952);

    buildFlowGroup();
    buildPhGroup();
    buildGraphControls();
    buildThermistorGroup();
    buildStatusBar();
    buildMenus();

    tmrRd = named(new QTimer(this), "tmrRd");
    tmrRd->setInterval(ReadInterval);
    connect(tmrRd, &QTimer::timeout, this, [this] { m_poller.PollCycle(); });
    tmrLogger = named(new QTimer(this), "tmrLogger");
    tmrLogger->setInterval(0);

    // Knob linkage: each thermistor slide follows the two range knobs, the
    // total-litres slide follows the tank-scale knob. Nothing keeps the
    // minimum below the maximum; the slides cope with an empty scale.
    connect(CWtherMax, &Knob::valueChanged, this, [this] {
        for (Slide *s : {CWSlideTherm1, CWSlideTherm2, CWSlideTherm3})
            s->setMaximum(CWtherMax->value());
    });
    connect(CWtherMin, &Knob::valueChanged, this, [this] {
        for (Slide *s : {CWSlideTherm1, CWSlideTherm2, CWSlideTherm3})
            s->setMinimum(CWtherMin->value());
    });
    connect(CWKnobflow, &Knob::valueChanged, this,
            [this] { CWSlideLiters->setMaximum(CWKnobflow->value()); });
    connect(cwbReset, &TwoStateButton::valueChanged, this, [this] {
        for (Slide *s : {CWSlideTherm1, CWSlideTherm2, CWSlideTherm3})
            s->peakHold()->reset();
    });

    connect(cwbFlow, &TwoStateButton::valueChanged, this,
            [this](bool on) { m_poller.ChannelSwitched(Channel::Flow, on); });
    connect(cwbPh, &TwoStateButton::valueChanged, this,
            [this](bool on) { m_poller.ChannelSwitched(Channel::Ph, on); });
    connect(cwbTherm, &TwoStateButton::valueChanged, this,
            [this](bool on) { m_poller.ChannelSwitched(Channel::Therm, on); });
    connect(CWButton3, &TwoStateButton::valueChanged, this, [this] { m_poller.ResetTotaliser(); });
    for (int i = 0; i < 3; ++i) {
        connect(optTherm[i], &QRadioButton::clicked, this,
                [this, i] { optTherm_Click(m_rec, static_cast<qint16>(i)); });
    }
}

frmMain::~frmMain()
{
    delete m_logWindow;
    delete m_calWindow;
}

QLabel *frmMain::makeReadout(QGroupBox *group, const char *frameName, const QString &caption,
                             const char *labelName, int leftTw, int topTw)
{
    auto *frame = named(new QGroupBox(caption, group), frameName);
    frame->setFont(captionFont());
    placeTw(frame, leftTw, topTw, 1572, 792);
    auto *label = named(new QLabel(QStringLiteral("000"), frame), labelName);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
    label->setPalette(pal);
    label->setFont(readoutFont());
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    label->setTextFormat(Qt::PlainText);
    placeTw(label, 60, 240, 1452, 492);
    return label;
}

void frmMain::buildFlowGroup()
{
    lblHz = makeReadout(Frame3, "Frame9", QStringLiteral("Frequency"), "lblHz", 180, 300);
    lblLitersPerMin =
        makeReadout(Frame3, "Frame1", QStringLiteral("Liters / min"), "lblLitersPerMin", 180, 1200);
    liters = makeReadout(Frame3, "Frame2", QStringLiteral("Total Liters"), "liters", 180, 2100);

    CWSlideFlow = makeSlide(Frame3, "CWSlideFlow", Qt::Vertical, 0, 5, 0, 1860, 360, 912, 4272);
    CWSlideFlow->setCaption(QStringLiteral("L/min"));
    CWSlideLiters = makeSlide(Frame3, "CWSlideLiters", Qt::Vertical, 0, 2, 0, 2760, 360, 912, 4272);
    CWSlideLiters->setCaption(QStringLiteral("Total Liters"));
    CWKnobflow = makeKnob(Frame3, "CWKnobflow", QStringLiteral("Total Liters tank scale"), 25, 400,
                          25, 120, 3060, 1632, 1572);

    cwbFlow = makeButton(Frame3, "cwbFlow", QStringLiteral("Stop"), QStringLiteral("Start"), 780,
                         4800, 1092, 312);
    CWButton3 = makeButton(Frame3, "CWButton3", QStringLiteral("Reset"), QStringLiteral("Reset"),
                           1980, 4800, 1092, 312);
}

void frmMain::buildPhGroup()
{
    lblmV = makeReadout(Frame6, "Frame5", QStringLiteral("mV"), "lblmV", 4080, 3900);
    lblTemp = makeReadout(Frame6, "Frame4", QStringLiteral("Temp"), "lblTemp", 5700, 3900);
    lblpH = makeReadout(Frame6, "Frame8", QStringLiteral("pH"), "lblpH", 7320, 3900);

    cwbPh = makeButton(Frame6, "cwbPh", QStringLiteral("Disable QEV"), QStringLiteral("Enable QEV"),
                       4080, 4800, 1152, 432, true);

    const char *names[] = {"optTherm_0", "optTherm_1", "optTherm_2"};
    const int lefts[] = {6720, 7380, 8040};
    for (int i = 0; i < 3; ++i) {
        optTherm[i] = named(new QRadioButton(QStringLiteral("T-%1").arg(i + 1), Frame6), names[i]);
        optTherm[i]->setProperty("index", i);
        placeTw(optTherm[i], lefts[i], 4860, 552, 312);
    }
    optTherm[0]->setChecked(true);
}

void frmMain::buildGraphControls()
{
    CWGraph1 = named(new Graph(Frame6), "CWGraph1");
    placeTw(CWGraph1, 120, 300, 8772, 3492);
    const double now = Graph::toAxisTime(m_clock.now());
    CWGraph1->setAxisRange(1, now - Graph::FollowSeconds, now);

    cwPlot = makeButton(Frame6, "cwPlot", QStringLiteral("Pause plot"), QStringLiteral("Plot"),
                        5340, 4800, 1152, 432, true);
    CWpHmax = makeKnob(Frame6, "CWpHmax", QStringLiteral("Max."), 0, 20, 0, 180, 3900, 1452, 1332);
    CWpHmin = makeKnob(Frame6, "CWpHmin", QStringLiteral("Min."), 0, 20, 0, 1680, 3900, 1452, 1332);

    // The selector offers zoom below pan; it starts at pan, and the window
    // applies nothing until the operator moves it.
    GraphMode = named(new Slide(Qt::Vertical, Frame6), "GraphMode");
    GraphMode->setSelector(true);
    GraphMode->setMinimum(0);
    GraphMode->setMaximum(3);
    GraphMode->setScaleLabels(
        {{0, QStringLiteral("Zoom")}, {1, QStringLiteral("Pan")}, {2, QStringLiteral("Cursor ")}});
    GraphMode->setValue(1);
    placeTw(GraphMode, 3180, 3840, 852, 972);

    Command1 = named(new QPushButton(QStringLiteral("Reset"), Frame6), "Command1");
    Command1->setToolTip(
        QStringLiteral("Resets Y axis Min. Max settings after zoom or pan operation"));
    QFont small = Command1->font();
    small.setPointSizeF(7);
    Command1->setFont(small);
    placeTw(Command1, 3240, 4920, 672, 252);

    tmrPlot = named(new QTimer(this), "tmrPlot");
    tmrPlot->setInterval(PlotInterval);
    connect(tmrPlot, &QTimer::timeout, this, &frmMain::PlotTick);
    connect(cwPlot, &TwoStateButton::valueChanged, this, [this](bool on) {
        if (on)
            tmrPlot->start();
        else
            tmrPlot->stop();
    });
    connect(CWpHmax, &Knob::valueChanged, this, &frmMain::ApplyPhRange);
    connect(CWpHmin, &Knob::valueChanged, this, &frmMain::ApplyPhRange);
    connect(Command1, &QPushButton::clicked, this, &frmMain::ApplyPhRange);
    connect(GraphMode, &Slide::valueChanged, this, &frmMain::GraphMode_Change);
    connect(CWGraph1, &Graph::cursorChange, this,
            [this](int index, double, double y, bool) { CWGraph1_CursorChange(index, y); });
}

void frmMain::PlotTick()
{
    // Each point is stamped when it is added.
    CWGraph1->addPoint(3, m_clock.now(), m_rec.PhVolts);
    CWGraph1->addPoint(2, m_clock.now(), m_rec.PhTemp);
    CWGraph1->addPoint(1, m_clock.now(), m_rec.PhValue);
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmMain::ApplyPhRange()
{
    for (int axis = 2; axis <= 4; ++axis)
        CWGraph1->setAxisRange(axis, CWpHmin->value(), CWpHmax->value());
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmMain::GraphMode_Change(double value)
{
    const auto centre = [this](int cursor) {
        const double x = (CWGraph1->axisMinimum(1) + CWGraph1->axisMaximum(1)) / 2;
        const double y = (CWGraph1->axisMinimum(2) + CWGraph1->axisMaximum(2)) / 2;
        CWGraph1->setCursorPosition(cursor, x, y);
    };
    if (value == 0) {
        CWGraph1->setInteractionMode(Graph::Zoom);
        CWGraph1->setCursorVisible(1, false);
        CWGraph1->setCursorVisible(2, false);
    } else if (value == 1) {
        CWGraph1->setCursorVisible(1, false);
        CWGraph1->setCursorVisible(2, false);
        CWGraph1->setInteractionMode(Graph::Pan);
    } else if (value == 2) {
        CWGraph1->setInteractionMode(Graph::DragCursors);
        CWGraph1->setCursorVisible(1, true);
        CWGraph1->setCursorVisible(2, false);
        centre(1);
    } else if (value == 3) {
        CWGraph1->setInteractionMode(Graph::DragCursors);
        CWGraph1->setCursorVisible(1, true);
        CWGraph1->setCursorVisible(2, true);
        centre(2);
    }
}

void frmMain::CWGraph1_CursorChange(int index, double y)
{
    if (index != 1)
        return;
    panel(2)->setText(
        QStringLiteral("X:  ") +
        Graph::fromAxisTime(CWGraph1->cursorX(1)).toString(QStringLiteral("HH:mm:ss")));
    panel(3)->setText(QStringLiteral("Y:  ") + numberToFixedText(y, 4));
}

void frmMain::buildThermistorGroup()
{
    lblTherm1 =
        makeReadout(Frame7, "Frame10", QStringLiteral("Thermistor 1"), "lblTherm1", 120, 240);
    lblTherm2 =
        makeReadout(Frame7, "Frame11", QStringLiteral("Thermistor 2"), "lblTherm2", 120, 1080);
    lblTherm3 =
        makeReadout(Frame7, "Frame12", QStringLiteral("Thermistor 3"), "lblTherm3", 120, 1920);

    CWtherMax =
        makeKnob(Frame7, "CWtherMax", QStringLiteral("Max."), 0, 30, 0, 1860, 600, 1452, 1332);
    CWtherMin =
        makeKnob(Frame7, "CWtherMin", QStringLiteral("Min."), 0, 30, 0, 3360, 600, 1452, 1332);
    CWSlideTherm1 =
        makeSlide(Frame7, "CWSlideTherm1", Qt::Horizontal, 5, 25, 5, 4980, 420, 7812, 612);
    CWSlideTherm2 =
        makeSlide(Frame7, "CWSlideTherm2", Qt::Horizontal, 5, 25, 5, 4980, 1260, 7812, 612);
    CWSlideTherm3 =
        makeSlide(Frame7, "CWSlideTherm3", Qt::Horizontal, 5, 25, 5, 4980, 2100, 7812, 612);

    cwbTherm = makeButton(Frame7, "cwbTherm", QStringLiteral("Stop"), QStringLiteral("Start"), 2160,
                          2040, 1092, 312);
    cwbReset = makeButton(Frame7, "cwbReset", QStringLiteral("Reset"), QStringLiteral("Reset"),
                          3420, 2040, 1092, 312);
}

void frmMain::buildStatusBar()
{
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(twips(336));
    const int widths[] = {8000, 1440, 1440, 1440};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new StatusPanel(twips(widths[i]), StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        StatusBar1->addWidget(m_panels[i]);
    }
    setStatusBar(StatusBar1);
}

void frmMain::buildMenus()
{
    mnuFile = named(menuBar()->addMenu(QStringLiteral("File")), "mnuFile");
    mnuExit = named(mnuFile->addAction(QStringLiteral("Exit")), "mnuExit");
    mnuLog = named(menuBar()->addMenu(QStringLiteral("Logging")), "mnuLog");
    mnuLogSetup = named(mnuLog->addAction(QStringLiteral("Setup")), "mnuLogSetup");
    mnuStop = named(mnuLog->addAction(QStringLiteral("Stop Logging")), "mnuStop");
    mnuStop->setEnabled(false);
    mnuCal = named(menuBar()->addMenu(QStringLiteral("Calibration")), "mnuCal");
    mnuPhCal = named(mnuCal->addAction(QStringLiteral("pH Calibration")), "mnuPhCal");
    mnuComPort = named(menuBar()->addAction(QStringLiteral("Comm Port")), "mnuComPort");

    connect(mnuExit, &QAction::triggered, this, &frmMain::exitRequested);
    connect(mnuComPort, &QAction::triggered, this, [this] { m_link.CommPortCommand(); });
    connect(mnuLogSetup, &QAction::triggered, this,
            [this] { showPlaceholder(m_logWindow, "FrmLogKolmira", QStringLiteral("Logger")); });
    connect(mnuPhCal, &QAction::triggered, this, [this] {
        showPlaceholder(m_calWindow, "frmCalKolmira", QStringLiteral("pH Calibration"));
    });
}

void frmMain::showPlaceholder(QPointer<QWidget> &window, const char *name, const QString &caption)
{
    // Logging set-up and calibration are not part of this version; their
    // menu items open a window that says so rather than doing nothing.
    if (!window) {
        auto *dialog = named(new QDialog(nullptr), name);
        dialog->setWindowTitle(caption);
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(
            QStringLiteral("%1 is not available in this version.").arg(caption), dialog));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        window = dialog;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QPixmap frmMain::loadPicture(const QString &name) const
{
    // A missing or unreadable picture leaves the panel with its text alone.
    return QPixmap(m_programFolder + QStringLiteral("/icons/") + name);
}

void frmMain::load()
{
    m_link.OpenPort();
    m_rec.PhOffset = StartupPhOffset;
    m_rec.PhSlope = StartupPhSlope;
    m_rec.ThermSelect = 1;
    panel(4)->setText(QStringLiteral("Not Logging"));
    panel(4)->setPicture(loadPicture(QStringLiteral("redlight.bmp")));
    CWtherMax->setValue(25);
    CWtherMin->setValue(5);
    tmrRd->start();
}

static QLabel *readoutLabel(frmMain *w, Readout r)
{
    switch (r) {
    case Readout::Hz:
        return w->lblHz;
    case Readout::LitersPerMin:
        return w->lblLitersPerMin;
    case Readout::Liters:
        return w->liters;
    case Readout::mV:
        return w->lblmV;
    case Readout::pH:
        return w->lblpH;
    case Readout::Temp:
        return w->lblTemp;
    case Readout::Therm1:
        return w->lblTherm1;
    case Readout::Therm2:
        return w->lblTherm2;
    case Readout::Therm3:
        return w->lblTherm3;
    }
    return nullptr;
}

void frmMain::setReadout(Readout readout, const QString &text)
{
    readoutLabel(this, readout)->setText(text);
}

void frmMain::setBar(Bar bar, double value)
{
    Slide *const slides[] = {CWSlideFlow, CWSlideLiters, CWSlideTherm1, CWSlideTherm2,
                             CWSlideTherm3};
    slides[static_cast<int>(bar)]->setValue(value);
}

void frmMain::switchChannelOff(Channel channel)
{
    TwoStateButton *const buttons[] = {cwbFlow, cwbPh, cwbTherm};
    buttons[static_cast<int>(channel)]->setValue(false);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program as "Exit" does.
    event->accept();
    emit exitRequested();
}
