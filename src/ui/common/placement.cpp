// SPDX-License-Identifier: GPL-3.0-or-later
#include "placement.h"

#include <algorithm>

namespace {

// The furthest a frame of this length can start and still end on the screen.
int clampInto(int start, int length, int screenStart, int screenLength)
{
    // The screen's start wins over its end. On a screen from 0 to 1000, a frame of 300 starting at
    // 900 moves to 700, while one of 1200 starts at 0 and overruns the far edge.
    return std::max(screenStart, std::min(start, screenStart + screenLength - length));
}

} // namespace

QPoint placeBeside(const QRect &mainFrame, const QRect &keepClear, const QSize &frame,
                   const QRect &screen)
{
    const int besideY = clampInto(mainFrame.top(), frame.height(), screen.top(), screen.height());
    // QRect::right() is the last pixel inside the rectangle, so the first free one is a pixel
    // further.
    if (mainFrame.right() + 1 + frame.width() <= screen.right() + 1)
        return {mainFrame.right() + 1, besideY};
    if (mainFrame.left() - frame.width() >= screen.left())
        return {mainFrame.left() - frame.width(), besideY};
    const int belowX = clampInto(mainFrame.left(), frame.width(), screen.left(), screen.width());
    const int belowY = std::min(mainFrame.bottom() + 1, screen.bottom() + 1 - frame.height());
    return {belowX, std::max({belowY, keepClear.bottom() + 1, screen.top()})};
}
