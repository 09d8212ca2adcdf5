// SPDX-License-Identifier: GPL-3.0-or-later
#include "seriallink.h"

#include "core/after.h"
#include "core/apptexts.h"
#include "core/notices.h"
#include "portname.h"
#include "serialcomm.h"

#include <QMetaObject>
#include <algorithm>
#include <limits>
#include <utility>

// One asked-for lease. Its turn comes by a queued call rather than inside the
// giving back, so that the coroutine giving the line back finishes its own
// step before the next holder runs; the receiver goes with the waiter, so a
// waiter destroyed in between is never resumed.
struct SerialLink::Waiter
{
    std::coroutine_handle<> waiting;
    bool granted = false;
    QObject receiver;
};

LineLease &LineLease::operator=(LineLease &&other) noexcept
{
    if (this != &other) {
        release();
        m_link = std::exchange(other.m_link, nullptr);
    }
    return *this;
}

void LineLease::release()
{
    if (SerialLink *link = std::exchange(m_link, nullptr))
        link->release();
}

SerialLink::LeaseRequest::LeaseRequest(SerialLink &link) : m_link(link) {}

SerialLink::LeaseRequest::~LeaseRequest()
{
    if (!m_waiter)
        return;
    if (m_waiter->granted) {
        // Its turn came but it went away before it could take it.
        if (!m_granted)
            m_link.release();
        return;
    }
    auto &q = m_link.m_queue;
    q.erase(std::remove(q.begin(), q.end(), m_waiter.get()), q.end());
}

bool SerialLink::LeaseRequest::await_ready() noexcept
{
    if (m_link.m_held || !m_link.m_queue.empty())
        return false;
    m_link.m_held = true;
    m_granted = true;
    return true;
}

void SerialLink::LeaseRequest::await_suspend(std::coroutine_handle<> waiting)
{
    m_waiter = std::make_unique<Waiter>();
    m_waiter->waiting = waiting;
    m_link.m_queue.push_back(m_waiter.get());
}

LineLease SerialLink::LeaseRequest::await_resume() noexcept
{
    m_granted = true;
    return LineLease(&m_link);
}

SerialLink::SerialLink(SerialComm &comm, Notices &notices, QObject *parent)
    : QObject(parent), m_comm(comm), m_notices(notices)
{
}

SerialLink::~SerialLink()
{
    // Whatever holds or waits for the line goes before the line does.
    Q_ASSERT(!m_held && m_queue.empty());
}

SerialLink::LeaseRequest SerialLink::acquire()
{
    return LeaseRequest(*this);
}

void SerialLink::release()
{
    noticeLoss();
    if (m_queue.empty()) {
        m_held = false;
        return;
    }
    grantNext();
}

void SerialLink::grantNext()
{
    // The line stays held across the hand-over, so nobody who asks meanwhile
    // can pass the one whose turn it is.
    Waiter *next = m_queue.front();
    m_queue.pop_front();
    next->granted = true;
    QMetaObject::invokeMethod(
        &next->receiver, [h = next->waiting] { h.resume(); }, Qt::QueuedConnection);
}

void SerialLink::setState(LineState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SerialLink::noticeLoss()
{
    if (m_state == LineState::Open && !m_comm.isOpen())
        setState(LineState::Lost);
}

Task<void> SerialLink::SendCommand(const QString &command)
{
    if (!m_comm.isOpen()) {
        noticeLoss();
        co_await m_notices.raise(NoticeSource::Line, AppTexts::PortNotOpen,
                                 AppTexts::PortFailureTitle);
        co_return;
    }
    // A write that fails shows as a missing reply, which the reader reports;
    // a device that went away leaves the port closed for the next exchange.
    m_sent = command;
    (void)m_comm.output(command.toLatin1());
}

Task<QString> SerialLink::GetReply()
{
    const QString sent = std::exchange(m_sent, QString());
    if (!m_comm.isOpen())
        co_return QString();
    m_comm.setInputLen(1);
    if (m_wait)
        m_wait(ReplyWait);
    else
        co_await after(ReplyWait);

    QString collected;
    QByteArray drained;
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
        drained.append(one.at(0));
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
    QString reply = LineConstants::TimeoutReply;
    if (collected.endsWith(u'\r')) {
        collected.chop(1);
        reply = collected;
    }
    m_drained.reset();
    if (!sent.isEmpty())
        // Whom it asked and what it made of the reply, the read tells.
        m_drained = LineExchange{
            sent, drained, reply, m_lineSettings == LineSettingsKind::Calibration, {}, {}};
    co_return reply;
}

void SerialLink::exchangeRead(QChar address, const ReadResult &parsed)
{
    if (!m_drained)
        return;
    LineExchange exchange = *std::exchange(m_drained, std::nullopt);
    exchange.address = address;
    exchange.parsed = parsed;
    emit exchanged(exchange);
}

QString SerialLink::openFailureText(const OpenResult &result) const
{
    if (result.error == CommError::NoSuchDevice)
        return AppTexts::InvalidPort;
    if (result.error == CommError::PortInUse)
        return AppTexts::PortInUse;
    return AppTexts::portOpenFailed(m_comm.deviceName(), result.reason);
}

OpenResult SerialLink::openWithState()
{
    setState(LineState::Opening);
    const OpenResult result = m_comm.open();
    setState(result.ok() ? LineState::Open : LineState::Closed);
    return result;
}

void SerialLink::closeNow(LineState after)
{
    if (m_comm.isOpen())
        m_comm.close();
    setState(after);
}

OpenResult SerialLink::OpenPort()
{
    const OpenResult result = openWithState();
    if (!result.ok())
        m_notices.tell(NoticeSource::Line, openFailureText(result), AppTexts::AppTitle);
    return result;
}

void SerialLink::closeForPortChoice(const LineLease &)
{
    // The port stays closed while the operator types, so a polling cycle
    // cannot meet it half-chosen; the lease keeps the cycle out meanwhile.
    closeNow(LineState::Closed);
}

std::optional<OpenResult> SerialLink::openEnteredPort(const LineLease &, const QString &entry)
{
    const QString text = entry.trimmed();
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber) {
        if (number < std::numeric_limits<qint16>::min() ||
            number > std::numeric_limits<qint16>::max())
            return std::nullopt;
        m_comm.setCommPort(number);
    } else {
        // A device named outright ("ttyUSB0") reaches an adapter no number
        // does; anything that is no serial device stays as silent as any
        // other entry that is no number.
        const QString device = serialDeviceForEntry(text);
        if (device.isEmpty())
            return std::nullopt;
        m_comm.setCommDevice(device);
    }
    return openWithState();
}

OpenResult SerialLink::openLine(const LineLease &)
{
    return openWithState();
}

OpenResult SerialLink::reopenDownLine(const LineLease &)
{
    const OpenResult result = m_comm.open();
    if (result.ok())
        setState(LineState::Open);
    return result;
}

void SerialLink::selectCalibrationLine(const LineLease &)
{
    closeNow(LineState::SwitchingSpeed);
    m_lineSettings = LineSettingsKind::Calibration;
    m_comm.setSettings(portSettingsText(m_lineSettings));
}

OpenResult SerialLink::restoreNormalLine(const LineLease &)
{
    closeNow(LineState::SwitchingSpeed);
    m_lineSettings = LineSettingsKind::Normal;
    m_comm.setSettings(portSettingsText(m_lineSettings));
    return openWithState();
}
