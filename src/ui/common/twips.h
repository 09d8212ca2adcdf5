// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>
#include <cmath>

// Window layouts are given in twips (1440 to the inch). At 96 logical dpi a
// logical pixel is 15 twips; Qt's device pixel ratio takes care of denser
// screens.
inline int twips(int tw)
{
    return static_cast<int>(std::lround(tw / 15.0));
}

inline void placeTw(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(QRect(twips(left), twips(top), twips(width), twips(height)));
}
