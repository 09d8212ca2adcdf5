// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the main window holds and where, in twips inside each control's
// container, as the window was designed. The window builds its controls from
// these tables and places them from the last one.

#include "measure/measurementdisplay.h"
#include "measure/quantities.h"

#include <Qt>

namespace FrmMainLayout {

// The instrument groups of the client area.
enum class Group
{
    Flow,
    Ph,
    Therm
};
struct GroupSpec
{
    Group group;
    const char *name;
    const char *caption;
};
inline constexpr GroupSpec Groups[] = {
    {Group::Flow, "Frame3", "Electronic Flow Gauge"},
    {Group::Ph, "Frame6", "pH Probe"},
    {Group::Therm, "Frame7", "Thermistors"},
};

struct ReadoutSpec
{
    Readout readout;
    Group group;       // the instrument group it sits in
    const char *frame; // its captioned frame
    const char *caption;
    const char *label;
};
// The frame captions come with the quantities.
inline constexpr ReadoutSpec Readouts[] = {
    {Readout::Hz, Group::Flow, "Frame9", quantitySpec(Readout::Hz).readoutCaption, "lblHz"},
    {Readout::LitersPerMin, Group::Flow, "Frame1",
     quantitySpec(Readout::LitersPerMin).readoutCaption, "lblLitersPerMin"},
    {Readout::Liters, Group::Flow, "Frame2", quantitySpec(Readout::Liters).readoutCaption,
     "liters"},
    {Readout::mV, Group::Ph, "Frame5", quantitySpec(Readout::mV).readoutCaption, "lblmV"},
    {Readout::pH, Group::Ph, "Frame8", quantitySpec(Readout::pH).readoutCaption, "lblpH"},
    {Readout::Temp, Group::Ph, "Frame4", quantitySpec(Readout::Temp).readoutCaption, "lblTemp"},
    {Readout::Therm1, Group::Therm, "Frame10", quantitySpec(Readout::Therm1).readoutCaption,
     "lblTherm1"},
    {Readout::Therm2, Group::Therm, "Frame11", quantitySpec(Readout::Therm2).readoutCaption,
     "lblTherm2"},
    {Readout::Therm3, Group::Therm, "Frame12", quantitySpec(Readout::Therm3).readoutCaption,
     "lblTherm3"},
};

enum class ButtonId
{
    Flow,       // the flow channel's switch
    TotalReset, // a new total of litres
    Ph,         // the pH channel's switch
    Plot,       // plotting on and off
    Therm,      // the thermistor channel's switch
    PeakReset   // the thermistor bars' peak marks
};
struct ButtonSpec
{
    ButtonId button;
    const char *name;
    Group group;
    const char *onText;
    const char *offText;
    bool indicator;
    bool momentary; // a push button whose on/off state means nothing
};
inline constexpr ButtonSpec Buttons[] = {
    {ButtonId::Flow, "cwbFlow", Group::Flow, "Stop", "Start", false, false},
    {ButtonId::TotalReset, "CWButton3", Group::Flow, "Reset", "Reset", false, true},
    {ButtonId::Ph, "cwbPh", Group::Ph, "Disable QEV", "Enable QEV", true, false},
    {ButtonId::Plot, "cwPlot", Group::Ph, "Pause plot", "Plot", true, false},
    {ButtonId::Therm, "cwbTherm", Group::Therm, "Stop", "Start", false, false},
    {ButtonId::PeakReset, "cwbReset", Group::Therm, "Reset", "Reset", false, true},
};

enum class KnobId
{
    Tank, // the scale of the total-litres bar
    PhMax,
    PhMin,
    ThermMax,
    ThermMin
};
struct KnobSpec
{
    KnobId knob;
    const char *name;
    Group group;
    const char *caption;
    double minimum, maximum, value;
};
inline constexpr KnobSpec Knobs[] = {
    {KnobId::Tank, "CWKnobflow", Group::Flow, "Total Liters tank scale", 25, 400, 25},
    {KnobId::PhMax, "CWpHmax", Group::Ph, "Max.", 0, 20, 0},
    {KnobId::PhMin, "CWpHmin", Group::Ph, "Min.", 0, 20, 0},
    {KnobId::ThermMax, "CWtherMax", Group::Therm, "Max.", 0, 30, 0},
    {KnobId::ThermMin, "CWtherMin", Group::Therm, "Min.", 0, 30, 0},
};

struct SlideSpec
{
    Bar bar;
    const char *name;
    Group group;
    Qt::Orientation orientation;
    double minimum, maximum;
    const char *caption;
};
// The captions come with the quantities.
inline constexpr SlideSpec Bars[] = {
    {Bar::Flow, "CWSlideFlow", Group::Flow, Qt::Vertical, 0, 5, quantitySpec(Bar::Flow).barCaption},
    {Bar::Liters, "CWSlideLiters", Group::Flow, Qt::Vertical, 0, 2,
     quantitySpec(Bar::Liters).barCaption},
    {Bar::Therm1, "CWSlideTherm1", Group::Therm, Qt::Horizontal, 5, 25,
     quantitySpec(Bar::Therm1).barCaption},
    {Bar::Therm2, "CWSlideTherm2", Group::Therm, Qt::Horizontal, 5, 25,
     quantitySpec(Bar::Therm2).barCaption},
    {Bar::Therm3, "CWSlideTherm3", Group::Therm, Qt::Horizontal, 5, 25,
     quantitySpec(Bar::Therm3).barCaption},
};

// The graph's mode selector, in the pH group: its positions bottom to top,
// labelled but for the last (both cursors), and where it starts.
enum class ModePosition
{
    Zoom = 0,
    Pan = 1,
    OneCursor = 2,
    TwoCursors = 3
};
struct SelectorLabel
{
    ModePosition position;
    const char *text;
};
inline constexpr SelectorLabel GraphModeLabels[] = {
    {ModePosition::Zoom, "Zoom"}, {ModePosition::Pan, "Pan"}, {ModePosition::OneCursor, "Cursor "}};
inline constexpr ModePosition GraphModeLowest = ModePosition::Zoom;
inline constexpr ModePosition GraphModeHighest = ModePosition::TwoCursors;
inline constexpr ModePosition GraphModeAtStart = ModePosition::Pan;

// The status bar's panels, left to right.
struct PanelSpec
{
    const char *name;
    int width;
};
inline constexpr PanelSpec Panels[] = {
    {"Panel1", 8000}, {"Panel2", 1440}, {"Panel3", 1440}, {"Panel4", 1440}};

struct Place
{
    const char *name;
    int left, top, width, height;
};
inline constexpr Place Places[] = {
    // The client area
    {"Frame3", 120, 180, 3792, 5352},
    {"Frame6", 4020, 180, 9072, 5352},
    {"Frame7", 120, 5640, 12972, 2952},
    // Electronic flow gauge
    {"Frame9", 180, 300, 1572, 792},
    {"Frame1", 180, 1200, 1572, 792},
    {"Frame2", 180, 2100, 1572, 792},
    {"CWSlideFlow", 1860, 360, 912, 4272},
    {"CWSlideLiters", 2760, 360, 912, 4272},
    {"CWKnobflow", 120, 3060, 1632, 1572},
    {"cwbFlow", 780, 4800, 1092, 312},
    {"CWButton3", 1980, 4800, 1092, 312},
    // pH probe and the trend graph
    {"CWGraph1", 120, 300, 8772, 3492},
    {"CWpHmax", 180, 3900, 1452, 1332},
    {"CWpHmin", 1680, 3900, 1452, 1332},
    {"GraphMode", 3180, 3840, 852, 972},
    {"Command1", 3240, 4920, 672, 252},
    {"Frame5", 4080, 3900, 1572, 792},
    {"Frame4", 5700, 3900, 1572, 792},
    {"Frame8", 7320, 3900, 1572, 792},
    {"cwbPh", 4080, 4800, 1152, 432},
    {"cwPlot", 5340, 4800, 1152, 432},
    {"optTherm_0", 6720, 4860, 552, 312},
    {"optTherm_1", 7380, 4860, 552, 312},
    {"optTherm_2", 8040, 4860, 552, 312},
    // Thermistors
    {"Frame10", 120, 240, 1572, 792},
    {"Frame11", 120, 1080, 1572, 792},
    {"Frame12", 120, 1920, 1572, 792},
    {"CWtherMax", 1860, 600, 1452, 1332},
    {"CWtherMin", 3360, 600, 1452, 1332},
    {"CWSlideTherm1", 4980, 420, 7812, 612},
    {"CWSlideTherm2", 4980, 1260, 7812, 612},
    {"CWSlideTherm3", 4980, 2100, 7812, 612},
    {"cwbTherm", 2160, 2040, 1092, 312},
    {"cwbReset", 3420, 2040, 1092, 312},
};

// Where a control built from the tables goes; none for one placed otherwise.
constexpr const Place *placeOf(const char *name)
{
    for (const Place &p : Places) {
        const char *a = p.name;
        const char *b = name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b)
            return &p;
    }
    return nullptr;
}

// Every read-out sits at the same place inside its captioned frame.
inline constexpr Place ReadoutInFrame = {"", 60, 240, 1452, 492};
// The client area holds the lowest group with the margin it has at the left.
inline constexpr int ClientWidth = 13212 - 120;
inline constexpr int ClientHeight = 5640 + 2952 + 120;
inline constexpr int StatusBarHeight = 336;

} // namespace FrmMainLayout
