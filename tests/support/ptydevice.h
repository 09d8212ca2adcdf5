// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdlib>
#include <fcntl.h>

// A serial line the tests may name: the slave side of a pseudo-terminal that
// stays open for the whole test run. Only ever looked at by the code under
// test, never opened.
inline QString ptyDevice()
{
    static const QString path = [] {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return QString();
        return QString::fromLocal8Bit(::ptsname(master));
    }();
    return path;
}
