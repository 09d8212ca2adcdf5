// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the main window holds and where, in twips inside each control's
// container, as the window was designed. The window builds its controls from
// these tables and places them from the last one.

#include "measure/measurementdisplay.h"

#include <Qt>

namespace FrmMainLayout {

struct ReadoutSpec
{
    Readout readout;
    const char *group; // the instrument group it sits in
    const char *frame; // its captioned frame
    const char *caption;
    const char *label;
};
inline constexpr ReadoutSpec Readouts[] = {
    {Readout::Hz, "Frame3", "Frame9", "Frequency", "lblHz"},
    {Readout::LitersPerMin, "Frame3", "Frame1", "Liters / min", "lblLitersPerMin"},
    {Readout::Liters, "Frame3", "Frame2", "Total Liters", "liters"},
    {Readout::mV, "Frame6", "Frame5", "mV", "lblmV"},
    {Readout::pH, "Frame6", "Frame8", "pH", "lblpH"},
    {Readout::Temp, "Frame6", "Frame4", "Temp", "lblTemp"},
    {Readout::Therm1, "Frame7", "Frame10", "Thermistor 1", "lblTherm1"},
    {Readout::Therm2, "Frame7", "Frame11", "Thermistor 2", "lblTherm2"},
    {Readout::Therm3, "Frame7", "Frame12", "Thermistor 3", "lblTherm3"},
};

struct ButtonSpec
{
    const char *name;
    const char *group;
    const char *onText;
    const char *offText;
    bool indicator;
    bool momentary; // a push button whose on/off state means nothing
};
inline constexpr ButtonSpec Buttons[] = {
    {"cwbFlow", "Frame3", "Stop", "Start", false, false},
    {"CWButton3", "Frame3", "Reset", "Reset", false, true},
    {"cwbPh", "Frame6", "Disable QEV", "Enable QEV", true, false},
    {"cwPlot", "Frame6", "Pause plot", "Plot", true, false},
    {"cwbTherm", "Frame7", "Stop", "Start", false, false},
    {"cwbReset", "Frame7", "Reset", "Reset", false, true},
};

struct KnobSpec
{
    const char *name;
    const char *group;
    const char *caption;
    double minimum, maximum, value;
};
inline constexpr KnobSpec Knobs[] = {
    {"CWKnobflow", "Frame3", "Total Liters tank scale", 25, 400, 25},
    {"CWpHmax", "Frame6", "Max.", 0, 20, 0},
    {"CWpHmin", "Frame6", "Min.", 0, 20, 0},
    {"CWtherMax", "Frame7", "Max.", 0, 30, 0},
    {"CWtherMin", "Frame7", "Min.", 0, 30, 0},
};

struct SlideSpec
{
    Bar bar;
    const char *name;
    const char *group;
    Qt::Orientation orientation;
    double minimum, maximum;
    const char *caption;
};
inline constexpr SlideSpec Bars[] = {
    {Bar::Flow, "CWSlideFlow", "Frame3", Qt::Vertical, 0, 5, "L/min"},
    {Bar::Liters, "CWSlideLiters", "Frame3", Qt::Vertical, 0, 2, "Total Liters"},
    {Bar::Therm1, "CWSlideTherm1", "Frame7", Qt::Horizontal, 5, 25, ""},
    {Bar::Therm2, "CWSlideTherm2", "Frame7", Qt::Horizontal, 5, 25, ""},
    {Bar::Therm3, "CWSlideTherm3", "Frame7", Qt::Horizontal, 5, 25, ""},
};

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
// Every read-out sits at the same place inside its captioned frame.
inline constexpr Place ReadoutInFrame = {"", 60, 240, 1452, 492};
// The client area holds the lowest group with the margin it has at the left.
inline constexpr int ClientWidth = 13212 - 120;
inline constexpr int ClientHeight = 5640 + 2952 + 120;
inline constexpr int StatusBarHeight = 336;
inline constexpr int PanelWidths[] = {8000, 1440, 1440, 1440};

} // namespace FrmMainLayout
