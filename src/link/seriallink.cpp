// SPDX-License-Identifier: GPL-3.0-or-later
#include "seriallink.h"

#include "apptexts.h"
#include "operatordialogs.h"
#include "portname.h"
#include "serialcomm.h"

#include <cmath>
#include <limits>
#include <thread>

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

QString SerialLink::GetReply()
{
    if (!m_comm.isOpen())
        return {};
    m_comm.setInputLen(1);
    m_wait(ReplyWait);

    QString collected;
    bool inFrame = false;
    int taken = 0;
    // The count is asked again before every byte, so bytes that arrive while
    // the drain runs belong to this drain.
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
        return collected;
    }
    return LineConstants::TimeoutReply;
}

void SerialLink::WaitMs(float ms)
{
    if (!(ms >= 1.0f))
        return;
    const double whole = std::floor(static_cast<double>(ms));
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(std::min(
                              whole, static_cast<double>(std::numeric_limits<int>::max()))));
    // steady_clock never wraps or jumps, and sleep_until may wake early only
    // through signals, after which it sleeps again until the deadline.
    while (std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_until(deadline);
}

void SerialLink::reportOpenFailure(int error, const QString &reason, bool quietForOther)
{
    if (error == CommError::NoSuchDevice) {
        m_dialogs.message(AppTexts::InvalidPort, AppTexts::AppTitle);
    } else if (error == CommError::PortInUse) {
        m_dialogs.message(AppTexts::PortInUse, AppTexts::AppTitle);
    } else if (!quietForOther) {
        m_dialogs.message(
            QStringLiteral("Port could not be opened: %1: %2").arg(m_comm.deviceName(), reason),
            AppTexts::AppTitle);
    }
}

bool SerialLink::OpenPort()
{
    const OpenResult result = m_comm.open();
    if (!result.ok())
        reportOpenFailure(result.error, result.reason, false);
    return result.ok();
}

void SerialLink::CommPortCommand()
{
    // The command holds the line as an exchange does: the port is closed while
    // the operator types, and a polling cycle starting inside the box would
    // meet it closed and report failures that never happened.
    ReentryGuard::Scope holdLine(m_exchange);
    if (!holdLine.entered())
        return; // never close the port under an exchange in progress
    if (m_comm.isOpen())
        m_comm.close();
    const std::optional<QString> entered =
        m_dialogs.inputCommPort(AppTexts::CommPortPrompt, AppTexts::CommPortTitle);
    if (!entered)
        return;
    const QString text = entered->trimmed();
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber) {
        if (number < std::numeric_limits<qint16>::min() ||
            number > std::numeric_limits<qint16>::max())
            return;
        m_comm.setCommPort(number);
    } else {
        // A device named outright ("ttyUSB0") reaches an adapter no number
        // does; anything that is no serial device stays as silent as any
        // other entry that is no number.
        const QString device = serialDeviceForEntry(text);
        if (device.isEmpty())
            return;
        m_comm.setCommDevice(device);
    }
    const OpenResult result = m_comm.open();
    if (result.ok())
        return;
    reportOpenFailure(result.error, result.reason, false);
}

void SerialLink::SelectCalibrationLine()
{
    if (m_comm.isOpen())
        m_comm.close();
    m_comm.setSettings(LineConstants::CalibrationSettings);
}

void SerialLink::RestoreNormalLine()
{
    m_comm.close();
    m_comm.setSettings(LineConstants::NormalSettings);
    OpenPort();
}
