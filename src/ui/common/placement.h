// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window that comes up by itself (the alarm list) goes beside the
// main window: to its right where the screen has room, else to its left,
// else below it, raised as far as the screen asks but never over keepClear
// (the main window's menus and read-outs), even if its foot then lies off
// the screen. Frames are the windows' outer rectangles, in the screen's
// coordinates; the position returned is the top-left corner of the frame.
QPoint placeBeside(const QRect &mainFrame, const QRect &keepClear, const QSize &frame,
                   const QRect &screen);
