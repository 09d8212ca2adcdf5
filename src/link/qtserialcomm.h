// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/apptexts.h"
#include "serialcomm.h"

#include <QSerialPort>

// The real port. Replies are polled, never delivered by notification: the
// exchange asks for the count of waiting bytes when its reply wait is over,
// and that count drains the device directly, so nothing depends on when the
// event loop last let the port read.
class QtSerialComm : public SerialComm
{
public:
    QtSerialComm();
    ~QtSerialComm() override;

    void setCommPort(int port) override;
    void setCommDevice(const QString &device) override;
    int commPort() const override { return m_port; }
    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    QString deviceName() const override;

    OpenResult open() override;
    void close() override;
    bool isOpen() const override { return m_serial.isOpen(); }

    bool output(const QByteArray &bytes) override;
    void setInputLen(int count) override { m_inputLen = count; }
    int inBufferCount() override;
    QByteArray input() override;
    QString lastError() const override { return m_lastError; }

private:
    void applySettings();
    OpenResult openDevice();
    // A device that has gone away (unplugged adapter, vanished pty) leaves the
    // port unusable; closing it makes every later exchange behave exactly as
    // on a closed port instead of failing in new ways.
    void closeIfGone();

    QSerialPort m_serial;
    int m_port = 1;
    QString m_device; // set only while the port is named by its device
    QString m_settings = LineConstants::NormalSettings;
    int m_inputLen = 0;
    QString m_lastError;
};
