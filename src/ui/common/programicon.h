// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The program's icon, the one the menu entry shows, built into the program
// so every window carries it wherever the program was started from. Drawn
// by Qt's SVG icon engine; without it the icon is null.
QIcon programIcon();
