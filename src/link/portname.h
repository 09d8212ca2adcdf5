// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// The device a port number names: COMn on Windows; elsewhere QEV_COMM<n> from
// the environment when set, else /dev/ttyS<n-1>. An empty result means the
// number names no device at all.
QString portDeviceName(int port);

// The lowest port number (1 and up) that names this device, whether through
// the environment or the usual /dev/ttyS<n-1>; none when no number reaches it.
std::optional<int> portNumberFor(const QString &device);

// The device an operator's entry names, or empty when it names no serial
// device: COMn on Windows; elsewhere an absolute path to a character device,
// or a bare name ("ttyUSB0") of one under /dev. Nothing is opened to decide.
QString serialDeviceForEntry(const QString &entry);
