// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reentryguard.h"
#include "serialcomm.h"
#include "task.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class OperatorDialogs;

// The one serial line to the modules: sending a command, collecting one framed
// reply, choosing the port and switching between the normal and the
// calibration line settings. It keeps no state beyond what the port holds,
// apart from the guard that keeps exchanges from overlapping.
class SerialLink
{
public:
    static constexpr std::chrono::milliseconds ReplyWait{35};
    // How often someone waiting for the line looks whether it is free.
    static constexpr std::chrono::milliseconds LineFreePoll{5};

    // How the reply wait passes when it must not wait for the event loop: a
    // fuzzer or a test lets it pass at once, or moves a scripted port's time.
    // Unset (the program), the exchange returns to the event loop and a
    // precise timer ends the wait.
    using Wait = std::function<void(std::chrono::milliseconds)>;

    SerialLink(SerialComm &comm, OperatorDialogs &dialogs);

    void setWait(Wait wait) { m_wait = std::move(wait); }

    SerialComm &comm() { return m_comm; }
    // Held for the whole of one module exchange, including any message box
    // shown on its way; nothing else may use the line meanwhile.
    ReentryGuard &exchangeGuard() { return m_exchange; }

    // Writes the command if the port is open; otherwise tells the operator.
    void SendCommand(const QString &command);
    // Waits the reply wait, then drains: a frame without its carriage return,
    // "TIMEOUT", or empty on a closed port.
    Task<QString> GetReply();
    // Ends once no exchange holds the line (at once when none does). Whatever
    // must change the line (close it, reopen it, switch its settings) waits
    // here first, so that no exchange finds it changed half-way.
    Task<void> lineFree();

    // The "Comm Port" menu command: asks for a port number or a device name
    // and reopens. Holds the line while the box is open.
    Task<void> CommPortCommand();
    // Closes the port if it is open and selects the calibration settings.
    void SelectCalibrationLine();
    // Closes the port, selects the normal settings, opens it again. A failure
    // to open that is the one in `alreadyTold` is not told again.
    void RestoreNormalLine(const std::optional<OpenResult> &alreadyTold = std::nullopt);
    // Opens the port with the number and settings in force. A refusal is
    // told to the operator; the program then goes on with the port closed.
    OpenResult OpenPort();

private:
    class ReplyWaitAwaiter;
    void reportOpenFailure(const OpenResult &result);

    SerialComm &m_comm;
    OperatorDialogs &m_dialogs;
    ReentryGuard m_exchange;
    Wait m_wait;
};
