// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The device a port number names: COMn on Windows; elsewhere QEV_COMM<n> from
// the environment when set, else /dev/ttyS<n-1>. An empty result means the
// number names no device at all.
QString portDeviceName(int port);
