// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakeserialcomm.h"

#include "link/linesettings.h"

bool FakeSerialComm::setSettings(const QString &settings)
{
    if (!parseLineSettings(settings))
        return false;
    m_settings = settings;
    return true;
}

OpenResult FakeSerialComm::open()
{
    if (m_open)
        return {};
    m_lastError = m_openResult.reason;
    if (!m_openResult.ok())
        return m_openResult;
    m_open = true;
    return {};
}

bool FakeSerialComm::output(const QByteArray &bytes)
{
    if (!m_open)
        return false;
    m_buffer += m_late;
    m_late.clear();
    m_readsSinceOutput = 0;
    m_sent += bytes;
    m_commands.append(bytes);
    if (m_responder)
        m_buffer += m_responder(bytes);
    return true;
}

template <typename List, typename Due> void FakeSerialComm::releaseDue(List &list, Due due)
{
    for (auto it = list.begin(); it != list.end();) {
        if (due(*it)) {
            m_buffer += it->bytes;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

int FakeSerialComm::inBufferCount()
{
    if (!m_open)
        return 0;
    releaseDue(m_pending, [this](const Pending &p) { return p.afterReads <= m_readsSinceOutput; });
    releaseDue(m_timed, [this](const Timed &t) { return t.at <= m_now; });
    return static_cast<int>(qMin<qsizetype>(m_buffer.size(), LineConstants::MaxWaitingCount));
}

QByteArray FakeSerialComm::input()
{
    if (!m_open)
        return {};
    const qsizetype n =
        m_inputLen > 0 ? qMin<qsizetype>(m_inputLen, m_buffer.size()) : m_buffer.size();
    const QByteArray out = m_buffer.left(n);
    m_buffer.remove(0, n);
    m_readsSinceOutput += static_cast<int>(n);
    return out;
}
