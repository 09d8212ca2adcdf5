// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmmain.h"

#include "ui/common/elidedlabel.h"

#include "core/apptexts.h"
#include "frmmainlayout.h"
#include "measure/monitormodel.h"
#include "ui/common/statuspanel.h"
#include "ui/common/twips.h"
#include "ui/widgets/faces.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/readoutlabel.h"
#include "ui/widgets/selector.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

using namespace FrmMainLayout;

namespace {

// Reads the bytes as Latin-1, so a table string with UTF-8 characters beyond ASCII would come out
// garbled.
QString text(const char *s)
{
    return QString::fromLatin1(s);
}

// Names a control built from the tables and puts it where the window was
// designed to have it, if the tables place it.
template <typename W> W *built(W *w, const char *name)
{
    // Returns the pointer with its own type, so a control can be created, named, placed and stored
    // in one expression. A name without an entry in the tables is still set, but the geometry is
    // left alone.
    w->setObjectName(text(name));
    // Actions go through here too and have no geometry. The compile-time test keeps placeTw() out
    // of the code made for them.
    if constexpr (std::is_base_of_v<QWidget, W>) {
        if (const Place *p = placeOf(name))
            placeTw(w, p->left, p->top, p->width, p->height);
    }
    return w;
}

// Turns an enumerator into an array index. This holds only while the enum counts up from 0 without
// gaps and the array has a slot for each enumerator, since the subscripts it feeds are not
// range-checked.
template <typename E> constexpr std::size_t at(E e)
{
    return static_cast<std::size_t>(e);
}

QFont captionFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(7.8);
    f.setBold(true);
    return f;
}

} // namespace

// The order of the build steps matters. The graph controls are put into the pH group that
// buildGroups() makes, and connectControls() copies pointers out of the arrays, so it must run
// once they are filled.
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
    buildGraphControls(m_groups[at(Group::Ph)]);
    buildStatusBar();
    buildMenus();
    connectControls();
}

// The groups come first because the read-outs, bars, knobs and buttons take them as parents. Each
// control is stored under its enum value and not its row number, so the rows of a table can change
// order without harm.
void frmMain::buildGroups(QWidget *client)
{
    for (const GroupSpec &g : Groups)
        m_groups[at(g.group)] = built(new QGroupBox(text(g.caption), client), g.name);

    for (const ReadoutSpec &r : Readouts) {
        auto *frame = built(new QGroupBox(text(r.caption), m_groups[at(r.group)]), r.frame);
        frame->setFont(captionFont());
        auto *label = built(new ReadoutLabel(MonitorModel::UnreadText, frame), r.label);
        // The label's place is the same within each frame, so it comes from one shared rectangle
        // and is set after built() has done its part.
        placeTw(label, ReadoutInFrame.left, ReadoutInFrame.top, ReadoutInFrame.width,
                ReadoutInFrame.height);
        m_readouts[at(r.readout)] = label;
    }
    for (const SlideSpec &s : Bars) {
        auto *slide = built(new Slide(s.orientation, m_groups[at(s.group)]), s.name);
        slide->setMinimum(s.minimum);
        slide->setMaximum(s.maximum);
        slide->setValueWithoutPeakHold(s.minimum); // the creation value is not a reading
        slide->setCaption(text(s.caption));
        m_bars[at(s.bar)] = slide;
    }
    for (const KnobSpec &k : Knobs) {
        auto *knob = built(new Knob(m_groups[at(k.group)]), k.name);
        knob->setCaption(text(k.caption));
        knob->setRange(k.minimum, k.maximum);
        // No handler of this window hears these first values, as the knobs are connected later, in
        // connectControls().
        knob->setValue(k.value);
        m_knobs[at(k.knob)] = knob;
    }
    for (const ButtonSpec &b : Buttons) {
        auto *button = built(
            new TwoStateButton(text(b.onText), text(b.offText), m_groups[at(b.group)]), b.name);
        button->setIndicator(b.indicator);
        button->setMomentary(b.momentary);
        m_buttons[at(b.button)] = button;
    }

    QGroupBox *probe = m_groups[at(Group::Ph)];
    // Names and the index property count from 0 while the captions count from 1: the button named
    // "optTherm_0" reads "T-1".
    for (std::size_t i = 0; i < optTherm.size(); ++i) {
        const QByteArray name = QStringLiteral("optTherm_%1").arg(i).toLatin1();
        optTherm[i] = built(new QRadioButton(QStringLiteral("T-%1").arg(i + 1), probe), name);
        optTherm[i]->setProperty("index", static_cast<int>(i));
    }
    optTherm[0]->setChecked(true);
}

void frmMain::buildGraphControls(QWidget *frame)
{
    CWGraph1 = built(new Graph(frame), "CWGraph1");

    // The selector offers zoom below pan; it starts at pan, and the window
    // applies nothing until the operator moves it.
    GraphMode = built(new Selector(Qt::Vertical, frame), "GraphMode");
    GraphMode->setMinimum(static_cast<double>(GraphModeLowest));
    GraphMode->setMaximum(static_cast<double>(GraphModeHighest));
    QList<Selector::ScaleLabel> labels;
    for (const SelectorLabel &l : GraphModeLabels)
        labels.append({static_cast<double>(l.position), text(l.text)});
    GraphMode->setScaleLabels(labels);
    // Set while GraphMode_Change() is still unconnected, which is what keeps the starting position
    // from being applied to the graph.
    GraphMode->setValue(static_cast<double>(GraphModeAtStart));

    auto *reset = built(new QPushButton(QStringLiteral("Reset"), frame), "Command1");
    reset->setToolTip(
        QStringLiteral("Resets Y axis Min. Max settings after zoom or pan operation"));
    QFont small = reset->font();
    small.setPointSizeF(7);
    reset->setFont(small);
    // Runs the same slot as the two pH range knobs, so a reset and a turn of a knob take the same
    // path.
    connect(reset, &QPushButton::clicked, this, &frmMain::ApplyPhRange);
}

void frmMain::buildStatusBar()
{
    auto *bar = built(new QStatusBar(this), "StatusBar1");
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(twips(StatusBarHeight));
    // Panels are built in table order and later looked up by StatusSlot, so the rows of the table
    // must follow that enum.
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i] = built(new StatusPanel(twips(Panels[i].width), bar), Panels[i].name);
        bar->addWidget(m_panels[i]);
    }
    // Unattended, the bar says so and what is wrong on the line; attended,
    // the default, it is as it always was.
    // It takes the room the first panel's text leaves, so the window keeps
    // its width and the panel its text.
    m_watch = built(new ElidedLabel(bar), "lblWatch");
    m_watch->setShortestText(AppTexts::UnattendedMode);
    m_watch->setContentsMargins(4, 0, 4, 0);
    m_watch->hide();
    m_panels[0]->addAside(m_watch);
    setStatusBar(bar);
}

// Most entries come from a local table in which each action is tied straight to one of the
// window's signals. The Station menu is written out below, and the add helper serves both.
void frmMain::buildMenus()
{
    // Captions read as they always have; the & marks the mnemonic.
    struct Item
    {
        const char *name;
        const char *caption;
        QKeyCombination shortcut;
        void (frmMain::*signal)();
        QAction *frmMain::*kept; // where the window keeps the action, if it does
    };
    struct Menu
    {
        const char *name;
        const char *caption;
        // The items live as long as the menus array that is initialised with them; a Menu copied
        // out of this method would point at items that are gone.
        std::initializer_list<Item> items;
    };
    const Menu menus[] = {
        {"mnuFile",
         "&File",
         {{"mnuOpenLog", "&Open Log...", Qt::CTRL | Qt::Key_O, &frmMain::openLogRequested, nullptr},
          {"mnuSavePlot", "&Save Plot...", Qt::CTRL | Qt::Key_S, &frmMain::savePlotRequested,
           nullptr},
          {"mnuPublishing", "&Publishing...", {}, &frmMain::publishingRequested, nullptr},
          {"mnuReport", "&Report...", {}, &frmMain::reportRequested, nullptr},
          {"mnuFleet", "&Fleet...", {}, &frmMain::fleetRequested, nullptr},
          {"mnuExit", "E&xit", Qt::CTRL | Qt::Key_Q, &frmMain::exitRequested, nullptr}}},
        {"mnuLog",
         "&Logging",
         {{"mnuLogSetup", "&Setup", {}, &frmMain::logSetupRequested, &frmMain::m_logSetup},
          {"mnuStop", "S&top Logging", {}, &frmMain::logStopRequested, &frmMain::m_logStop}}},
        {"mnuCal",
         "&Calibration",
         {{"mnuPhCal", "&pH Calibration", {}, &frmMain::calibrationRequested, nullptr}}},
    };
    // Finishes an action that already has its caption, so item.caption is not read here. A {}
    // shortcut in the table equals QKeyCombination() and means none. The signal pointer is copied
    // into the connection, so the table may go away afterwards.
    const auto add = [this](QAction *a, const Item &item) {
        built(a, item.name);
        if (item.shortcut != QKeyCombination())
            a->setShortcut(QKeySequence(item.shortcut));
        connect(a, &QAction::triggered, this, item.signal);
        if (item.kept)
            this->*item.kept = a;
    };
    // Remembered for the F10 action at the end, which opens this menu.
    QMenu *first = nullptr;
    for (const Menu &m : menus) {
        QMenu *menu = built(menuBar()->addMenu(text(m.caption)), m.name);
        if (!first)
            first = menu;
        for (const Item &item : m.items)
            add(menu->addAction(text(item.caption)), item);
    }
    // How the station is watched, and what the line does.
    QMenu *station = built(menuBar()->addMenu(QStringLiteral("&Station")), "mnuStation");
    m_unattended = built(station->addAction(QStringLiteral("&Unattended")), "mnuUnattended");
    m_unattended->setCheckable(true);
    // This signal carries the new check state, which the table's argument-less signal type cannot
    // express. triggered reports the operator's choice only; showWatch() can set the check mark
    // without causing it.
    connect(m_unattended, &QAction::triggered, this, &frmMain::unattendedSwitched);
    connect(built(station->addAction(QStringLiteral("&Line...")), "mnuLine"), &QAction::triggered,
            this, &frmMain::lineWindowRequested);
    station->addSeparator();
    connect(built(station->addAction(QStringLiteral("&Alarms...")), "mnuAlarms"),
            &QAction::triggered, this, &frmMain::alarmDefinitionsRequested);
    connect(built(station->addAction(QStringLiteral("Alarm Li&st")), "mnuAlarmList"),
            &QAction::triggered, this, &frmMain::alarmListRequested);
    // The caption in the item stays empty because the action has been given its text already.
    add(station->addAction(QStringLiteral("&Note...")),
        {"mnuNote", "", Qt::CTRL | Qt::Key_N, &frmMain::noteRequested, nullptr});
    connect(built(station->addAction(QStringLiteral("No&tifications...")), "mnuNotifications"),
            &QAction::triggered, this, &frmMain::notificationsRequested);
    // An action placed directly on the menu bar, so one click asks for the port without a menu
    // opening.
    add(menuBar()->addAction(QStringLiteral("Comm &Port")),
        {"mnuComPort", "", {}, &frmMain::commPortRequested, nullptr});
    // Must follow the table loop, which is what sets m_logStop. From here on showLogging() keeps
    // exactly one of Setup and Stop enabled.
    m_logStop->setEnabled(false);

    // F10 opens the first menu, as in the desktops' own programs.
    auto *menuKey = built(new QAction(this), "actMenuBar");
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    // A shortcut works only for an action that belongs to a widget. This one is in no menu, so it
    // is added to the window itself.
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this,
            [this, first] { menuBar()->setActiveAction(first->menuAction()); });
}

// Links controls to one another and passes the operator's actions on as signals. It runs once, at
// the end of the constructor; a second run would make each signal arrive twice.
void frmMain::connectControls()
{
    // Knob linkage: each thermistor slide follows the two range knobs, the
    // total-litres slide follows the tank-scale knob. Nothing keeps the
    // minimum below the maximum; the slides cope with an empty scale.
    const std::array thermBars{m_bars[at(Bar::Therm1)], m_bars[at(Bar::Therm2)],
                               m_bars[at(Bar::Therm3)]};
    // The lambda holds its own copy of the slide pointers, as the local array is gone when the
    // knob moves.
    connect(knob(KnobId::ThermMax), &Knob::valueChanged, this, [thermBars](double v) {
        for (Slide *s : thermBars)
            s->setMaximum(v);
    });
    connect(knob(KnobId::ThermMin), &Knob::valueChanged, this, [thermBars](double v) {
        for (Slide *s : thermBars)
            s->setMinimum(v);
    });
    connect(knob(KnobId::Tank), &Knob::valueChanged, m_bars[at(Bar::Liters)], &Slide::setMaximum);
    // Clears the peak marks of the thermistor slides only; those of the flow bars go with the
    // total, further down.
    connect(button(ButtonId::PeakReset), &TwoStateButton::valueChanged, this, [thermBars] {
        for (Slide *s : thermBars)
            s->peakHold()->reset();
    });

    for (Channel c : {Channel::Flow, Channel::Ph, Channel::Therm}) {
        // The channel is captured by value, because the loop variable no longer exists when the
        // switch is pressed.
        connect(channelSwitch(c), &TwoStateButton::valueChanged, this,
                [this, c](bool on) { emit channelSwitched(c, on); });
    }
    // A new total starts a new run: the flow bars' peak marks start again too.
    connect(button(ButtonId::TotalReset), &TwoStateButton::valueChanged, this, [this] {
        for (Bar b : {Bar::Flow, Bar::Liters})
            m_bars[at(b)]->peakHold()->reset();
        emit totaliserResetClicked();
    });
    for (std::size_t i = 0; i < optTherm.size(); ++i) {
        const auto index = static_cast<OptionIndex>(i);
        // clicked leaves out changes made by the program, so the check mark that bind() sets from
        // the model is not sent back as a choice of the operator.
        connect(optTherm[i], &QRadioButton::clicked, this,
                [this, index] { emit thermistorChosen(index); });
    }

    connect(button(ButtonId::Plot), &TwoStateButton::valueChanged, this, &frmMain::plotSwitched);
    connect(knob(KnobId::PhMax), &Knob::valueChanged, this, &frmMain::ApplyPhRange);
    connect(knob(KnobId::PhMin), &Knob::valueChanged, this, &frmMain::ApplyPhRange);
    connect(GraphMode, &Selector::valueChanged, this, &frmMain::GraphMode_Change);
    connect(CWGraph1, &Graph::cursorChange, this, &frmMain::CWGraph1_CursorChange);
}

Knob *frmMain::knob(KnobId k) const
{
    return m_knobs[at(k)];
}

TwoStateButton *frmMain::button(ButtonId b) const
{
    return m_buttons[at(b)];
}

// Therm leaves the switch and shares the final return, so each path returns a button. With no
// default label, a compiler can still warn when a new channel is not handled.
TwoStateButton *frmMain::channelSwitch(Channel c) const
{
    switch (c) {
    case Channel::Flow:
        return button(ButtonId::Flow);
    case Channel::Ph:
        return button(ButtonId::Ph);
    case Channel::Therm:
        break;
    }
    return button(ButtonId::Therm);
}

QPixmap frmMain::loadPicture(const QString &name) const
{
    // A missing or unreadable picture leaves the panel with its text alone.
    return QPixmap(m_programFolder + QStringLiteral("/icons/") + name);
}

// Needs the finished window: it writes to the status panels, the graph and the knobs. The time
// axis is set to end at now and to begin FollowSeconds earlier.
void frmMain::load(const QDateTime &now)
{
    const double t = Graph::toAxisTime(now);
    CWGraph1->setTimeRange(t - Graph::FollowSeconds, t);
    panel(StatusSlot::Logging)->setText(AppTexts::LoggingOff);
    panel(StatusSlot::Logging)->setPicture(loadPicture(QStringLiteral("redlight.bmp")));
    // The knobs are connected by now, so changes they report go on to all three thermistor slides,
    // for a scale from 5 to 25.
    knob(KnobId::ThermMax)->setValue(25);
    knob(KnobId::ThermMin)->setValue(5);
}

// The close is accepted before the signal goes out, so a receiver of exitRequested cannot keep the
// window open through this event.
void frmMain::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program as "Exit" does.
    event->accept();
    emit exitRequested();
}

// Uniting rectangles gives the smallest one around both, including the space between. A menu bar
// of 600 by 20 at the origin and a read-out of 80 by 20 at (50, 100) give an area of 600 by 120.
QRect frmMain::operatorArea() const
{
    QRect area(menuBar()->mapToGlobal(QPoint()), menuBar()->size());
    for (const QLabel *readout : m_readouts) {
        // A read-out that no table row built is still null and is passed over.
        if (readout)
            area |= QRect(readout->mapToGlobal(QPoint()), readout->size());
    }
    return area;
}
