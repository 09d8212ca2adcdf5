// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtserialcomm.h"

#include "linesettings.h"
#include "portname.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QtSerialComm::QtSerialComm()
{
    m_serial.setReadBufferSize(LineConstants::ReceiveBufferSize);
}

QtSerialComm::~QtSerialComm()
{
    if (m_serial.isOpen())
        m_serial.close();
}

void QtSerialComm::setCommPort(int port)
{
    m_port = port;
    m_device.clear();
}

void QtSerialComm::setCommDevice(const QString &device)
{
    m_port = 0;
    m_device = device;
}

bool QtSerialComm::setSettings(const QString &settings)
{
    if (!parseLineSettings(settings))
        return false;
    m_settings = settings;
    if (m_serial.isOpen())
        applySettings();
    return true;
}

QString QtSerialComm::deviceName() const
{
    return m_device.isEmpty() ? portDeviceName(m_port) : m_device;
}

void QtSerialComm::applySettings()
{
    const LineSettings s = *parseLineSettings(m_settings);
    m_serial.setBaudRate(s.baud);
    m_serial.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    switch (s.parity.unicode()) {
    case u'e':
        m_serial.setParity(QSerialPort::EvenParity);
        break;
    case u'o':
        m_serial.setParity(QSerialPort::OddParity);
        break;
    case u'm':
        m_serial.setParity(QSerialPort::MarkParity);
        break;
    case u's':
        m_serial.setParity(QSerialPort::SpaceParity);
        break;
    default:
        m_serial.setParity(QSerialPort::NoParity);
        break;
    }
    m_serial.setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_serial.setFlowControl(QSerialPort::NoFlowControl);
}

OpenResult QtSerialComm::open()
{
    if (m_serial.isOpen())
        return {};
    const OpenResult result = openDevice();
    m_lastError = result.reason;
    return result;
}

OpenResult QtSerialComm::openDevice()
{
    const QString device = deviceName();
    if (device.isEmpty())
        return {CommError::NoSuchDevice, QStringLiteral("no device for port %1").arg(m_port)};
#ifdef Q_OS_UNIX
    // A device path that is gone (an unplugged adapter, a dangling link) names
    // no port; the port layer would report it in less certain terms.
    if (!QFileInfo::exists(device))
        return {CommError::NoSuchDevice, QStringLiteral("%1: no such device").arg(device)};
#endif

    m_serial.setPortName(device);
    applySettings();
    if (!m_serial.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError err = m_serial.error();
        const QString reason = m_serial.errorString();
        m_serial.clearError();
        if (err == QSerialPort::DeviceNotFoundError)
            return {CommError::NoSuchDevice, reason};
        if (err == QSerialPort::PermissionError) {
#ifdef Q_OS_UNIX
            // The port layer reports "busy" and "not allowed" alike; only a
            // device we may open is really held by someone else.
            const QByteArray path = QFile::encodeName(device);
            if (::access(path.constData(), R_OK | W_OK) == 0)
                return {CommError::PortInUse, reason};
#else
            return {CommError::PortInUse, reason};
#endif
        }
        return {CommError::Other, reason};
    }
    // Settings again after opening: some drivers only take them on an open port.
    applySettings();
    // Many RS-485 converters draw their power from DTR and RTS. A pty refuses
    // modem-control requests, which is harmless, so failures here are ignored.
    m_serial.setDataTerminalReady(true);
    m_serial.setRequestToSend(true);
    m_serial.clearError();
    return {};
}

void QtSerialComm::close()
{
    if (m_serial.isOpen())
        m_serial.close();
    m_serial.clearError();
}

void QtSerialComm::closeIfGone()
{
    const QSerialPort::SerialPortError err = m_serial.error();
    if (err == QSerialPort::ResourceError) {
        const QString reason = m_serial.errorString();
        close();
        m_lastError = reason;
        return;
    }
    // Timeouts of zero-length waits and refused modem-control requests on a
    // pty are routine and say nothing about the device.
    if (err != QSerialPort::NoError)
        m_serial.clearError();
}

bool QtSerialComm::output(const QByteArray &bytes)
{
    if (!m_serial.isOpen()) {
        m_lastError = QStringLiteral("port not open");
        return false;
    }
    const qint64 written = m_serial.write(bytes);
    if (written != bytes.size())
        m_lastError = m_serial.errorString();
    // Hand the bytes to the driver now rather than when the event loop next
    // lets the port write: the reply wait starts with the send.
    m_serial.flush();
    closeIfGone();
    return written == bytes.size() && m_serial.isOpen();
}

int QtSerialComm::inBufferCount()
{
    if (!m_serial.isOpen())
        return 0;
    if (m_serial.bytesAvailable() == 0) {
        m_serial.waitForReadyRead(0);
        closeIfGone();
        if (!m_serial.isOpen())
            return 0;
    }
    return static_cast<int>(
        qMin<qint64>(m_serial.bytesAvailable(), LineConstants::MaxWaitingCount));
}

QByteArray QtSerialComm::input()
{
    if (!m_serial.isOpen())
        return {};
    const qint64 count = m_inputLen > 0 ? m_inputLen : m_serial.bytesAvailable();
    return m_serial.read(count);
}
