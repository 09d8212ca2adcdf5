// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/apptexts.h"
#include "link/serialcomm.h"

#include <QList>
#include <chrono>
#include <functional>

// An in-memory port. Tests script what arrives and when: at once, part-way
// through a drain (after so many bytes were read), or only after the drain
// (released when the next command goes out), or at a time on the port's own
// clock, which stands still until the test (or the link's reply wait) moves
// it. A responder can answer every command, as a module would.
class FakeSerialComm : public SerialComm
{
public:
    using Responder = std::function<QByteArray(const QByteArray &command)>;

    void setCommPort(int port) override
    {
        m_port = port;
        m_device.clear();
    }
    void setCommDevice(const QString &device) override
    {
        m_port = 0;
        m_device = device;
    }
    int commPort() const override { return m_port; }
    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    QString deviceName() const override
    {
        return m_device.isEmpty() ? QStringLiteral("fake%1").arg(m_port) : m_device;
    }

    OpenResult open() override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    bool output(const QByteArray &bytes) override;
    void setInputLen(int count) override { m_inputLen = count; }
    int inBufferCount() override;
    QByteArray input() override;
    QString lastError() const override { return m_lastError; }

    // Script.
    void setOpenResult(OpenResult result) { m_openResult = result; }
    void arrive(const QByteArray &bytes) { m_buffer += bytes; }
    void arriveAfterReads(const QByteArray &bytes, int reads) { m_pending.append({bytes, reads}); }
    void arriveAfterDrain(const QByteArray &bytes) { m_late += bytes; }
    // Waiting from the moment the port's clock reaches the time given.
    void arriveAt(const QByteArray &bytes, std::chrono::milliseconds at)
    {
        m_timed.append({bytes, at});
    }
    void advance(std::chrono::milliseconds by) { m_now += by; }
    std::chrono::milliseconds now() const { return m_now; }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Every module answers the same field ("00020.00") on every read.
    void answerEvery(const QByteArray &field)
    {
        setResponder([field](const QByteArray &) { return "*+" + field + "\r"; });
    }

    // What happened.
    QByteArray sent() const { return m_sent; }
    QList<QByteArray> commands() const { return m_commands; }
    int waiting() const { return static_cast<int>(m_buffer.size()); }
    // A long run keeps only what it checks: the record of commands sent would
    // otherwise grow with every exchange.
    void forgetSent()
    {
        m_sent.clear();
        m_commands.clear();
    }

private:
    struct Pending
    {
        QByteArray bytes;
        int afterReads;
    };

    int m_port = 1;
    QString m_device;
    QString m_settings = LineConstants::NormalSettings;
    bool m_open = false;
    OpenResult m_openResult;
    QString m_lastError;
    int m_inputLen = 0;
    int m_readsSinceOutput = 0;
    QByteArray m_buffer;
    QByteArray m_late;
    QList<Pending> m_pending;
    struct Timed
    {
        QByteArray bytes;
        std::chrono::milliseconds at;
    };
    QList<Timed> m_timed;
    std::chrono::milliseconds m_now{0};

    // Moves the scripted bytes that are due into the receive buffer.
    template <typename List, typename Due> void releaseDue(List &list, Due due);
    QByteArray m_sent;
    QList<QByteArray> m_commands;
    Responder m_responder;
};
