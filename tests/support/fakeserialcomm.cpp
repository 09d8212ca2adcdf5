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

int FakeSerialComm::inBufferCount()
{
    if (!m_open)
        return 0;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->afterReads <= m_readsSinceOutput) {
            m_buffer += it->bytes;
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_timed.begin(); it != m_timed.end();) {
        if (it->at <= m_now) {
            m_buffer += it->bytes;
            it = m_timed.erase(it);
        } else {
            ++it;
        }
    }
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
