// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Error numbers the port reports when it cannot be opened. The operator's
// messages are keyed on them, so they keep the values the operators know.
enum class CommError
{
    None = 0,
    NoSuchDevice = 8002,
    PortInUse = 8005,
    Other = -1 // any other refusal; the reason text says why
};

struct OpenResult
{
    CommError error = CommError::None;
    QString reason; // the system's text for CommError::Other
    bool ok() const { return error == CommError::None; }
};

// Exactly the port operations the link needs, so that a scripted fake can
// stand in for a real device in unit tests.
class SerialComm
{
public:
    virtual ~SerialComm() = default;

    virtual void setCommPort(int port) = 0;
    // Names the device itself ("/dev/ttyUSB0", "COM3") instead of a number;
    // the next setCommPort() goes back to numbers.
    virtual void setCommDevice(const QString &device) = 0;
    // The number last set; 0 while the port is named by its device, since no
    // number need reach that device.
    virtual int commPort() const = 0;
    // Line settings as "speed,parity,data bits,stop bits", e.g. "19200,n,8,1".
    // Returns false and leaves the settings unchanged for text it cannot use.
    virtual bool setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;
    // The device named, or the one the port number currently names.
    virtual QString deviceName() const = 0;

    virtual OpenResult open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Queues bytes for sending; returns at once. False when the bytes could
    // not be handed on; lastError() then says why.
    virtual bool output(const QByteArray &bytes) = 0;
    // How many bytes one input() takes at most.
    virtual void setInputLen(int count) = 0;
    // Received bytes waiting, counting those that arrived since the last call.
    virtual int inBufferCount() = 0;
    virtual QByteArray input() = 0;

    // Why the last open or write failed, or why the port closed itself (the
    // device went away); empty when nothing failed.
    virtual QString lastError() const = 0;
};
