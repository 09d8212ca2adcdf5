// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmmain.h"

#include "apptexts.h"
#include "frmmainlayout.h"
#include "statuspanel.h"
#include "twips.h"
#include "widgets/faces.h"
#include "widgets/knob.h"
#include "widgets/readoutlabel.h"
#include "widgets/selector.h"
#include "widgets/slide.h"
#include "widgets/twostatebutton.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

using namespace FrmMainLayout;

namespace {

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QString text(const char *s)
{
    return QString::fromLatin1(s);
}

QFont captionFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(7.8);
    f.setBold(true);
    return f;
}

} // namespace

frmMain::frmMain(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent), m_programFolder(programFolder)
{
    installFaceFallbacks();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(AppTexts::MainCaption);

    auto *client = new QWidget(this);
    client->setMinimumSize(twips(ClientWidth), twips(ClientHeight));
    setCentralWidget(client);
    buildGroups(client);
    buildStatusBar();
    buildMenus();

    for (const Place &p : Places) {
        QWidget *w = findChild<QWidget *>(text(p.name));
        Q_ASSERT_X(w, "frmMain", p.name);
        placeTw(w, p.left, p.top, p.width, p.height);
    }
    connectControls();
}

void frmMain::buildGroups(QWidget *client)
{
    const auto group = [this](const char *name) { return findChild<QGroupBox *>(text(name)); };
    named(new QGroupBox(QStringLiteral("Electronic Flow Gauge"), client), "Frame3");
    named(new QGroupBox(QStringLiteral("pH Probe"), client), "Frame6");
    named(new QGroupBox(QStringLiteral("Thermistors"), client), "Frame7");

    for (const ReadoutSpec &r : Readouts) {
        auto *frame = named(new QGroupBox(text(r.caption), group(r.group)), r.frame);
        frame->setFont(captionFont());
        auto *label = named(new ReadoutLabel(QStringLiteral("000"), frame), r.label);
        placeTw(label, ReadoutInFrame.left, ReadoutInFrame.top, ReadoutInFrame.width,
                ReadoutInFrame.height);
        m_readouts[static_cast<std::size_t>(r.readout)] = label;
    }
    for (const SlideSpec &s : Bars) {
        auto *slide = named(new Slide(s.orientation, group(s.group)), s.name);
        slide->setMinimum(s.minimum);
        slide->setMaximum(s.maximum);
        slide->setValueWithoutPeakHold(s.minimum); // the creation value is not a reading
        slide->setCaption(text(s.caption));
        m_bars[static_cast<std::size_t>(s.bar)] = slide;
    }
    for (const KnobSpec &k : Knobs) {
        auto *knob = named(new Knob(group(k.group)), k.name);
        knob->setCaption(text(k.caption));
        knob->setRange(k.minimum, k.maximum);
        knob->setValue(k.value);
    }
    for (const ButtonSpec &b : Buttons) {
        auto *button =
            named(new TwoStateButton(text(b.onText), text(b.offText), group(b.group)), b.name);
        button->setIndicator(b.indicator);
        button->setMomentary(b.momentary);
    }
    const auto find = [this](auto *&member, const char *name) {
        member = findChild<std::remove_reference_t<decltype(*member)> *>(text(name));
        Q_ASSERT_X(member, "frmMain", name);
    };
    find(m_switches[static_cast<std::size_t>(Channel::Flow)], "cwbFlow");
    find(m_switches[static_cast<std::size_t>(Channel::Ph)], "cwbPh");
    find(m_switches[static_cast<std::size_t>(Channel::Therm)], "cwbTherm");
    find(CWButton3, "CWButton3");
    find(cwbReset, "cwbReset");
    find(cwPlot, "cwPlot");
    find(CWKnobflow, "CWKnobflow");
    find(CWtherMax, "CWtherMax");
    find(CWtherMin, "CWtherMin");
    find(CWpHmax, "CWpHmax");
    find(CWpHmin, "CWpHmin");

    QGroupBox *probe = group("Frame6");
    for (std::size_t i = 0; i < optTherm.size(); ++i) {
        optTherm[i] = new QRadioButton(QStringLiteral("T-%1").arg(i + 1), probe);
        optTherm[i]->setObjectName(QStringLiteral("optTherm_%1").arg(i));
        optTherm[i]->setProperty("index", static_cast<int>(i));
    }
    optTherm[0]->setChecked(true);
    buildGraphControls(probe);
}

void frmMain::buildGraphControls(QWidget *frame)
{
    CWGraph1 = named(new Graph(frame), "CWGraph1");

    // The selector offers zoom below pan; it starts at pan, and the window
    // applies nothing until the operator moves it.
    GraphMode = named(new Selector(Qt::Vertical, frame), "GraphMode");
    GraphMode->setMinimum(0);
    GraphMode->setMaximum(3);
    GraphMode->setScaleLabels(
        {{0, QStringLiteral("Zoom")}, {1, QStringLiteral("Pan")}, {2, QStringLiteral("Cursor ")}});
    GraphMode->setValue(1);

    auto *reset = named(new QPushButton(QStringLiteral("Reset"), frame), "Command1");
    reset->setToolTip(
        QStringLiteral("Resets Y axis Min. Max settings after zoom or pan operation"));
    QFont small = reset->font();
    small.setPointSizeF(7);
    reset->setFont(small);
    connect(reset, &QPushButton::clicked, this, &frmMain::ApplyPhRange);
}

void frmMain::buildStatusBar()
{
    auto *bar = named(new QStatusBar(this), "StatusBar1");
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(twips(StatusBarHeight));
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i] = new StatusPanel(twips(PanelWidths[i]), bar);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        bar->addWidget(m_panels[i]);
    }
    setStatusBar(bar);
}

void frmMain::buildMenus()
{
    // Captions read as they always have; the & marks the mnemonic.
    const auto item = [this](QMenu *menu, const char *name, const QString &caption,
                             void (frmMain::*signal)()) {
        QAction *a = named(menu->addAction(caption), name);
        connect(a, &QAction::triggered, this, signal);
        return a;
    };
    QMenu *file = named(menuBar()->addMenu(QStringLiteral("&File")), "mnuFile");
    item(file, "mnuOpenLog", QStringLiteral("&Open Log..."), &frmMain::openLogRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    item(file, "mnuSavePlot", QStringLiteral("&Save Plot..."), &frmMain::savePlotRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    item(file, "mnuPublishing", QStringLiteral("&Publishing..."), &frmMain::publishingRequested);
    item(file, "mnuExit", QStringLiteral("E&xit"), &frmMain::exitRequested)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu *log = named(menuBar()->addMenu(QStringLiteral("&Logging")), "mnuLog");
    item(log, "mnuLogSetup", QStringLiteral("&Setup"), &frmMain::logSetupRequested);
    item(log, "mnuStop", QStringLiteral("S&top Logging"), &frmMain::logStopRequested)
        ->setEnabled(false);
    QMenu *cal = named(menuBar()->addMenu(QStringLiteral("&Calibration")), "mnuCal");
    item(cal, "mnuPhCal", QStringLiteral("&pH Calibration"), &frmMain::calibrationRequested);
    QAction *port = named(menuBar()->addAction(QStringLiteral("Comm &Port")), "mnuComPort");
    connect(port, &QAction::triggered, this, &frmMain::commPortRequested);

    // F10 opens the first menu, as in the desktops' own programs.
    auto *menuKey = named(new QAction(this), "actMenuBar");
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this,
            [this, file] { menuBar()->setActiveAction(file->menuAction()); });
}

void frmMain::connectControls()
{
    // Knob linkage: each thermistor slide follows the two range knobs, the
    // total-litres slide follows the tank-scale knob. Nothing keeps the
    // minimum below the maximum; the slides cope with an empty scale.
    const auto thermBars = [this] {
        return std::array{m_bars[static_cast<std::size_t>(Bar::Therm1)],
                          m_bars[static_cast<std::size_t>(Bar::Therm2)],
                          m_bars[static_cast<std::size_t>(Bar::Therm3)]};
    };
    connect(CWtherMax, &Knob::valueChanged, this, [this, thermBars](double v) {
        for (Slide *s : thermBars())
            s->setMaximum(v);
    });
    connect(CWtherMin, &Knob::valueChanged, this, [this, thermBars](double v) {
        for (Slide *s : thermBars())
            s->setMinimum(v);
    });
    connect(CWKnobflow, &Knob::valueChanged, this,
            [this](double v) { m_bars[static_cast<std::size_t>(Bar::Liters)]->setMaximum(v); });
    connect(cwbReset, &TwoStateButton::valueChanged, this, [this, thermBars] {
        for (Slide *s : thermBars())
            s->peakHold()->reset();
    });

    for (Channel c : {Channel::Flow, Channel::Ph, Channel::Therm}) {
        connect(m_switches[static_cast<std::size_t>(c)], &TwoStateButton::valueChanged, this,
                [this, c](bool on) { emit channelSwitched(c, on); });
    }
    // A new total starts a new run: the flow bars' peak marks start again too.
    connect(CWButton3, &TwoStateButton::valueChanged, this, [this] {
        for (Bar b : {Bar::Flow, Bar::Liters})
            m_bars[static_cast<std::size_t>(b)]->peakHold()->reset();
        emit totaliserResetClicked();
    });
    for (std::size_t i = 0; i < optTherm.size(); ++i) {
        connect(optTherm[i], &QRadioButton::clicked, this,
                [this, i] { emit thermistorChosen(static_cast<int>(i)); });
    }

    connect(cwPlot, &TwoStateButton::valueChanged, this, &frmMain::plotSwitched);
    connect(CWpHmax, &Knob::valueChanged, this, &frmMain::ApplyPhRange);
    connect(CWpHmin, &Knob::valueChanged, this, &frmMain::ApplyPhRange);
    connect(GraphMode, &Selector::valueChanged, this, &frmMain::GraphMode_Change);
    connect(CWGraph1, &Graph::cursorChange, this, &frmMain::CWGraph1_CursorChange);
}

QPixmap frmMain::loadPicture(const QString &name) const
{
    // A missing or unreadable picture leaves the panel with its text alone.
    return QPixmap(m_programFolder + QStringLiteral("/icons/") + name);
}

void frmMain::load(const QDateTime &now)
{
    const double t = Graph::toAxisTime(now);
    CWGraph1->setTimeRange(t - Graph::FollowSeconds, t);
    panel(4)->setText(AppTexts::LoggingOff);
    panel(4)->setPicture(loadPicture(QStringLiteral("redlight.bmp")));
    CWtherMax->setValue(25);
    CWtherMin->setValue(5);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program as "Exit" does.
    event->accept();
    emit exitRequested();
}
