// SPDX-License-Identifier: GPL-3.0-or-later
#include "linewatcher.h"

#include "apptexts.h"
#include "notices.h"

#include <QFileInfo>

namespace {
bool sameAdapter(const SerialPortEntry &a, const SerialPortEntry &b)
{
    return !a.serialNumber.isEmpty() && a.serialNumber == b.serialNumber &&
           a.vendorId == b.vendorId && a.productId == b.productId;
}
} // namespace

LineWatcher::LineWatcher(SerialLink &link, Notices &notices, PortLister ports, QObject *parent)
    : QObject(parent), m_link(link), m_notices(notices), m_ports(std::move(ports))
{
    m_timer.setInterval(LookEvery);
    connect(&m_timer, &QTimer::timeout, this, &LineWatcher::look);
    connect(&m_link, &SerialLink::stateChanged, this, &LineWatcher::stateChanged);
}

LineWatcher::~LineWatcher()
{
    // A reopen waiting for the line leaves the queue before the line goes.
    m_reopening = {};
}

void LineWatcher::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        stop();
        return;
    }
    if (m_link.state() == LineState::Open)
        remember();
    else if (m_link.state() == LineState::Lost)
        lookForDevice();
}

void LineWatcher::lookForDevice()
{
    if (!m_enabled)
        return;
    if (m_device.isEmpty())
        m_device = m_link.comm().deviceName();
    if (!m_timer.isActive())
        m_timer.start();
}

void LineWatcher::stop()
{
    m_timer.stop();
    m_reopening = {};
}

void LineWatcher::stateChanged(LineState state)
{
    if (!m_enabled)
        return;
    if (state == LineState::Open) {
        m_timer.stop();
        remember();
        return;
    }
    if (state != LineState::Lost)
        return;
    if (m_device.isEmpty())
        m_device = m_link.comm().deviceName();
    emit lost(m_device);
    m_notices.tell(NoticeSource::Line, AppTexts::lineLost(m_device), AppTexts::AppTitle);
    lookForDevice();
}

void LineWatcher::remember()
{
    m_device = m_link.comm().deviceName();
    // The adapter behind the device, while it is there to be asked about: a
    // by-id link names the device node it points to.
    m_adapter = {};
    if (!m_ports)
        return;
    const QString node = QFileInfo(m_device).canonicalFilePath();
    for (const SerialPortEntry &e : m_ports()) {
        if (e.device == m_device || (!node.isEmpty() && e.device == node)) {
            if (!e.serialNumber.isEmpty())
                m_adapter = e;
            return;
        }
    }
}

QString LineWatcher::whereNow() const
{
    if (m_adapter.serialNumber.isEmpty() || !m_ports)
        return QFileInfo::exists(m_device) ? m_device : QString();
    // An adapter we know is found by what it is: a name the system hands to
    // another adapter (another instrument's) is not our line, and ours may
    // come back under another name.
    for (const SerialPortEntry &e : m_ports()) {
        if (sameAdapter(e, m_adapter) && QFileInfo::exists(e.device))
            return e.device;
    }
    return {};
}

void LineWatcher::look()
{
    if (!m_reopening.done())
        return;
    const QString device = whereNow();
    if (device.isEmpty())
        return;
    m_reopening = reopen(device);
    m_reopening.start();
}

Task<void> LineWatcher::reopen(QString device)
{
    const LineLease lease = co_await m_link.acquire();
    // Whoever had the line before may have opened it meanwhile.
    if (m_link.state() == LineState::Open || m_link.comm().isOpen())
        co_return;
    if (device != m_link.comm().deviceName())
        m_link.comm().setCommDevice(device);
    const OpenResult result = m_link.open(lease);
    // A device that is there but will not open yet (its permissions still
    // being set) is tried again at the next look, quietly: the loss was told.
    if (!result.ok())
        co_return;
    m_timer.stop();
    emit reopened(device);
}
