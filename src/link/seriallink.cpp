// SPDX-License-Identifier: GPL-3.0-or-later
#include "seriallink.h"

#include "after.h"
#include "apptexts.h"
#include "operatordialogs.h"
#include "portname.h"
#include "serialcomm.h"

#include <limits>

SerialLink::SerialLink(SerialComm &comm, OperatorDialogs &dialogs)
    : m_comm(comm), m_dialogs(dialogs)
{
}

void SerialLink::SendCommand(const QString &command)
{
    if (!m_comm.isOpen()) {
        m_dialogs.message(AppTexts::PortNotOpen, AppTexts::PortFailureTitle);
        return;
    }
    // A write that fails shows as a missing reply, which the reader reports;
    // a device that went away leaves the port closed for the next exchange.
    (void)m_comm.output(command.toLatin1());
}

Task<QString> SerialLink::GetReply()
{
    if (!m_comm.isOpen())
        co_return QString();
    m_comm.setInputLen(1);
    if (m_wait)
        m_wait(ReplyWait);
    else
        co_await after(ReplyWait);

    QString collected;
    bool inFrame = false;
    int taken = 0;
    // The count is asked again before every byte, so bytes that arrive while
    // the drain runs belong to this drain. A port that closed during the wait
    // (the device went away) has nothing waiting.
    while (taken < LineConstants::ReceiveBufferSize && m_comm.inBufferCount() > 0) {
        const QByteArray one = m_comm.input();
        if (one.isEmpty())
            break;
        ++taken;
        const QChar ch(static_cast<uchar>(one.at(0)) & 0x7F);
        if (ch == u'*' || ch == u'?') {
            collected = ch;
            inFrame = true;
        } else if (inFrame) {
            collected.append(ch);
        }
    }
    // Only a frame whose carriage return was the very last byte of the drain
    // counts: anything after it (a line feed, the start of the next reply)
    // means the line is not in the state we expect.
    if (collected.endsWith(u'\r')) {
        collected.chop(1);
        co_return collected;
    }
    co_return LineConstants::TimeoutReply;
}

Task<void> SerialLink::lineFree()
{
    // An exchange holds the line for one reply wait, or while its closed-port
    // box is open; looking again every few milliseconds costs nothing.
    while (m_exchange.busy())
        co_await after(LineFreePoll);
}

void SerialLink::reportOpenFailure(const OpenResult &result)
{
    if (result.error == CommError::NoSuchDevice) {
        m_dialogs.message(AppTexts::InvalidPort, AppTexts::AppTitle);
    } else if (result.error == CommError::PortInUse) {
        m_dialogs.message(AppTexts::PortInUse, AppTexts::AppTitle);
    } else {
        m_dialogs.message(AppTexts::portOpenFailed(m_comm.deviceName(), result.reason),
                          AppTexts::AppTitle);
    }
}

OpenResult SerialLink::OpenPort()
{
    const OpenResult result = m_comm.open();
    if (!result.ok())
        reportOpenFailure(result);
    return result;
}

Task<void> SerialLink::CommPortCommand()
{
    // The command holds the line as an exchange does: the port is closed while
    // the operator types, and a polling cycle starting inside the box would
    // meet it closed and report failures that never happened. An exchange in
    // progress ends first; the port is never closed under it.
    co_await lineFree();
    ReentryGuard::Scope holdLine(m_exchange);
    if (!holdLine.entered())
        co_return;
    if (m_comm.isOpen())
        m_comm.close();
    const std::optional<QString> entered =
        m_dialogs.inputCommPort(AppTexts::CommPortPrompt, AppTexts::CommPortTitle);
    if (!entered)
        co_return;
    const QString text = entered->trimmed();
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber) {
        if (number < std::numeric_limits<qint16>::min() ||
            number > std::numeric_limits<qint16>::max())
            co_return;
        m_comm.setCommPort(number);
    } else {
        // A device named outright ("ttyUSB0") reaches an adapter no number
        // does; anything that is no serial device stays as silent as any
        // other entry that is no number.
        const QString device = serialDeviceForEntry(text);
        if (device.isEmpty())
            co_return;
        m_comm.setCommDevice(device);
    }
    OpenPort();
}

void SerialLink::SelectCalibrationLine()
{
    if (m_comm.isOpen())
        m_comm.close();
    m_comm.setSettings(LineConstants::CalibrationSettings);
}

void SerialLink::RestoreNormalLine(const std::optional<OpenResult> &alreadyTold)
{
    m_comm.close();
    m_comm.setSettings(LineConstants::NormalSettings);
    const OpenResult result = m_comm.open();
    if (result.ok())
        return;
    if (alreadyTold && alreadyTold->error == result.error && alreadyTold->reason == result.reason)
        return;
    reportOpenFailure(result);
}
