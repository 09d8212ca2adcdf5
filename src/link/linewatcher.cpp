// SPDX-License-Identifier: GPL-3.0-or-later
#include "linewatcher.h"

#include "core/apptexts.h"
#include "core/notices.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

bool sameAdapter(const SerialPortEntry &a, const SerialPortEntry &b)
{
    return !a.serialNumber.isEmpty() && a.serialNumber == b.serialNumber &&
           a.vendorId == b.vendorId && a.productId == b.productId;
}

// After a device folder changed, the system may name the new device a
// moment before it can say which adapter it is: the list is asked at every
// look for this long.
constexpr std::chrono::milliseconds ListAfterChange{1500};

bool down(LineState state)
{
    return state == LineState::Lost || state == LineState::Closed;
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
        m_timer.stop();
        m_reopening = {};
        return;
    }
    if (m_link.state() == LineState::Open)
        remember();
    else
        lookIfDown();
}

void LineWatcher::stop()
{
    m_timer.stop();
    m_reopening = {};
    m_device.clear();
    m_identifiedDevice.clear();
    m_adapter = {};
}

void LineWatcher::lookIfDown()
{
    if (!m_enabled || !down(m_link.state()))
        return;
    if (m_device.isEmpty())
        m_device = m_link.comm().deviceName();
    if (!m_timer.isActive())
        m_timer.start();
}

void LineWatcher::stateChanged(LineState state)
{
    if (!m_enabled)
        return;
    switch (state) {
    case LineState::Open:
        m_timer.stop();
        m_failedOpens = 0;
        m_nextTry = {};
        remember();
        return;
    case LineState::Lost:
        if (m_device.isEmpty())
            m_device = m_link.comm().deviceName();
        m_failedOpens = 0;
        m_nextTry = {};
        emit lost(m_device);
        m_notices.tell(NoticeSource::Line, AppTexts::lineLost(m_device), AppTexts::AppTitle);
        lookIfDown();
        return;
    case LineState::Closed:
        // A line change that could not open again (the device went while
        // the calibration window had the line): kept open all the same.
        lookIfDown();
        return;
    case LineState::Opening:
    case LineState::SwitchingSpeed:
        return;
    }
}

void LineWatcher::remember()
{
    const QString device = m_link.comm().deviceName();
    // Asking the system for its ports takes a while: only for a device not
    // asked about yet. Found again by what it is, the adapter stays known
    // under its new name.
    const bool foundByIdentity = !m_adapter.serialNumber.isEmpty() && device == m_adapterListedAt;
    m_device = device;
    // Where the adapter is now is known: once it is lost, the list is asked
    // again when a device came or went, or in ten seconds.
    m_lastListing = QDateTime::currentDateTimeUtc();
    m_adapterListedAt.clear();
    m_folderTimes.clear();
    foldersChanged();
    if (device == m_identifiedDevice || foundByIdentity) {
        m_identifiedDevice = device;
        return;
    }
    m_identifiedDevice = device;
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

bool LineWatcher::foldersChanged()
{
    // A device node that comes or goes changes its folder: one stat each.
    QStringList folders{QStringLiteral("/dev"), QStringLiteral("/dev/serial/by-id"),
                        QFileInfo(m_device).absolutePath()};
    folders.removeDuplicates();
    QList<QDateTime> times;
    for (const QString &folder : folders)
        times.append(QFileInfo(folder).lastModified());
    if (times == m_folderTimes)
        return false;
    m_folderTimes = times;
    return true;
}

QString LineWatcher::whereNow()
{
    if (m_adapter.serialNumber.isEmpty() || !m_ports)
        return QFileInfo::exists(m_device) ? m_device : QString();
    // An adapter we know is found by what it is: a name the system hands to
    // another adapter (another instrument's) is not our line, and ours may
    // come back under another name.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool changed = foldersChanged();
    if (changed)
        m_listEveryLookUntil = now.addMSecs(ListAfterChange.count());
    const bool due = !m_lastListing.isValid() ||
                     m_lastListing.secsTo(now) >= ListAtLeastEvery.count() ||
                     (m_listEveryLookUntil.isValid() && now < m_listEveryLookUntil);
    if (due) {
        m_lastListing = now;
        m_adapterListedAt.clear();
        for (const SerialPortEntry &e : m_ports()) {
            if (sameAdapter(e, m_adapter)) {
                m_adapterListedAt = e.device;
                break;
            }
        }
    }
    return !m_adapterListedAt.isEmpty() && QFileInfo::exists(m_adapterListedAt) ? m_adapterListedAt
                                                                                : QString();
}

void LineWatcher::look()
{
    if (!m_reopening.done() || !down(m_link.state()))
        return;
    if (m_nextTry.isValid() && QDateTime::currentDateTimeUtc() < m_nextTry)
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
    // Whoever had the line before may have opened it meanwhile, or switched
    // it on purpose (the calibration window): the line is theirs.
    if (!down(m_link.state()) || m_link.comm().isOpen())
        co_return;
    if (device != m_link.comm().deviceName())
        m_link.comm().setCommDevice(device);
    const OpenResult result = m_link.reopenDownLine(lease);
    if (!result.ok()) {
        // There but not opening yet (its permissions still being set, or
        // another program has it): tried again later, less often, quietly;
        // the loss was told.
        ++m_failedOpens;
        const qint64 wait =
            std::min<qint64>(RetryAtMost.count(), qint64(1) << std::min(m_failedOpens, 6));
        m_nextTry = QDateTime::currentDateTimeUtc().addSecs(wait);
        co_return;
    }
    emit reopened(device);
}
