// SPDX-License-Identifier: GPL-3.0-or-later
#include "programicon.h"

// Loads the icon from the Qt resources, not from disk.
QIcon programIcon()
{
    return QIcon(QStringLiteral(":/qev.svg"));
}
