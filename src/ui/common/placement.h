// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window that comes up by itself (the alarm list) goes beside the
// main window: to its right where the screen has room, else to its left,
// else below it; with no room anywhere, at the foot of the screen, so it
// covers at most the lower part of the main window (the trend), never its
// menus or its read-outs. Frames are the windows' outer rectangles; the
// position returned is the top-left corner of the frame.
QPoint placeBeside(const QRect &mainFrame, const QSize &frame, const QRect &screen);
