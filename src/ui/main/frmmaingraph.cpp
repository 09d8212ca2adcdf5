// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's trend graph handlers: the range knobs, the mode selector
// and the cursor read-out in the status bar.
#include "frmmain.h"

#include "frmmainlayout.h"

#include "measure/textforms.h"
#include "ui/common/statuspanel.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/slide.h"

// Passes readings, knob ranges and the selector's mode on to CWGraph1, and writes the first
// cursor's position into the status bar. The graph holds all the state here: these handlers keep
// none of their own. A cursor read-out takes its height from the argument but asks the graph for
// the time, so the graph must have stored the new position before CWGraph1_CursorChange runs.
void frmMain::plotPoint(Graph::Trace trace, const QDateTime &at, double y)
{
    CWGraph1->addPoint(trace, at, y);
}

void frmMain::plotGap(Graph::Trace trace, const QDateTime &at)
{
    CWGraph1->addGap(trace, at);
}

void frmMain::ApplyPhRange()
{
    using FrmMainLayout::KnobId;
    // The knobs may cross or meet, as setYRange sorts the ends and widens an empty span: both at 0
    // show -0.5 to 0.5.
    CWGraph1->setYRange(knob(KnobId::PhMin)->value(), knob(KnobId::PhMax)->value());
}

void frmMain::GraphMode_Change(double value)
{
    using Cursor = Graph::Cursor;
    const auto centre = [this](Cursor c) {
        CWGraph1->setCursorPosition(c, CWGraph1->timeRange().center(), CWGraph1->yRange().center());
    };
    using Position = FrmMainLayout::ModePosition;
    // Only the marked positions mean anything; a value between them does nothing.
    const int position = static_cast<int>(value);
    // The cast drops the fraction, so 1.5 becomes 1, differs from the value and is ignored.
    if (position != value)
        return;
    switch (static_cast<Position>(position)) {
    case Position::Zoom:
        CWGraph1->setInteractionMode(Graph::Mode::Zoom);
        // Hiding the cursors does not make the graph follow the newest points again.
        CWGraph1->setCursorVisible(Cursor::First, false);
        CWGraph1->setCursorVisible(Cursor::Second, false);
        break;
    case Position::Pan:
        CWGraph1->setCursorVisible(Cursor::First, false);
        CWGraph1->setCursorVisible(Cursor::Second, false);
        CWGraph1->setInteractionMode(Graph::Mode::Pan);
        break;
    case Position::OneCursor:
        CWGraph1->setInteractionMode(Graph::Mode::DragCursors);
        CWGraph1->setCursorVisible(Cursor::First, true);
        CWGraph1->setCursorVisible(Cursor::Second, false);
        centre(Cursor::First);
        break;
    case Position::TwoCursors:
        CWGraph1->setInteractionMode(Graph::Mode::DragCursors);
        CWGraph1->setCursorVisible(Cursor::First, true);
        CWGraph1->setCursorVisible(Cursor::Second, true);
        // Only the second cursor is centred; the first stays where it was.
        centre(Cursor::Second);
        break;
    default:
        break;
    }
}

void frmMain::CWGraph1_CursorChange(Graph::Cursor cursor, double y)
{
    // Moving the second cursor leaves the first one's figures standing.
    if (cursor != Graph::Cursor::First)
        return;
    panel(StatusSlot::CursorX)
        ->setText(QStringLiteral("X:  ") +
                  Graph::fromAxisTime(CWGraph1->cursorX(Graph::Cursor::First))
                      .toString(QStringLiteral("HH:mm:ss")));
    panel(StatusSlot::CursorY)->setText(QStringLiteral("Y:  ") + numberToFixedText(y, 4));
}
