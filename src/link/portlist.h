// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One serial port the system reports, as the Comm Port box lists it.
struct SerialPortEntry
{
    QString device;            // what opens it: "/dev/ttyUSB0", "COM3"
    QString description;       // empty when the system does not know
    QString manufacturer;      // empty when the system does not know
    std::optional<int> number; // the port number that reaches it, if any
    // The USB adapter behind it, where the system knows one: what finds the
    // same adapter again under whatever name it comes back.
    QString serialNumber;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool operator==(const SerialPortEntry &) const = default;
};

// Where the list comes from: the system's ports, or a fixed list in tests
// (asking the system may open /dev/ttyS* devices to probe them).
using PortLister = std::function<QList<SerialPortEntry>()>;

// The serial ports the system reports now.
QList<SerialPortEntry> availableSerialPorts();
