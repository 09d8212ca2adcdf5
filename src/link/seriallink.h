// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reentryguard.h"

#include <QString>
#include <chrono>
#include <functional>

class SerialComm;
class OperatorDialogs;

// The one serial line to the modules: sending a command, collecting one framed
// reply, choosing the port and switching between the normal and the
// calibration line settings. It keeps no state beyond what the port holds,
// apart from the guard that keeps exchanges from overlapping.
class SerialLink
{
public:
    static constexpr std::chrono::milliseconds ReplyWait{35};

    // How the reply wait passes. The program blocks (WaitMs); a fuzzer or a
    // test can let it pass at once or move a scripted port's time instead.
    using Wait = std::function<void(std::chrono::milliseconds)>;

    SerialLink(SerialComm &comm, OperatorDialogs &dialogs);

    void setWait(Wait wait) { m_wait = std::move(wait); }

    SerialComm &comm() { return m_comm; }
    OperatorDialogs &dialogs() { return m_dialogs; }
    // Held for the whole of one module exchange, including any message box
    // shown on its way; nothing else may use the line meanwhile.
    ReentryGuard &exchangeGuard() { return m_exchange; }

    // Writes the command if the port is open; otherwise tells the operator.
    void SendCommand(const QString &command);
    // A frame without its carriage return, "TIMEOUT", or empty on a closed port.
    QString GetReply();
    // Blocks for the whole milliseconds given without handling events and
    // without burning the processor.
    static void WaitMs(float ms);

    // The "Comm Port" menu command: asks for a port number or a device name
    // and reopens.
    void CommPortCommand();
    // Closes the port if it is open and selects the calibration settings.
    void SelectCalibrationLine();
    // Closes the port, selects the normal settings, opens it again.
    void RestoreNormalLine();
    // Opens the port with the number and settings in force. A refusal is
    // told to the operator; the program then goes on with the port closed.
    bool OpenPort();

private:
    void reportOpenFailure(int error, const QString &reason, bool quietForOther);

    SerialComm &m_comm;
    OperatorDialogs &m_dialogs;
    ReentryGuard m_exchange;
    Wait m_wait = [](std::chrono::milliseconds ms) { WaitMs(static_cast<float>(ms.count())); };
};
