// SPDX-License-Identifier: GPL-3.0-or-later
#include "logwriter.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Asks the system to put what was written on the disk. Devices that cannot
// be synced (a pipe, /dev/null) have nothing to lose, so they pass.
bool syncToDisk(int handle, QString *reason)
{
#ifdef Q_OS_WIN
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    if (FlushFileBuffers(h) || GetLastError() == ERROR_INVALID_HANDLE)
        return true;
    *reason = qt_error_string(static_cast<int>(GetLastError()));
    return false;
#else
    if (::fsync(handle) == 0 || errno == EINVAL || errno == EROFS)
        return true;
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

} // namespace

LogWriter::LogWriter() : m_encoder(QStringConverter::System) {}

LogWriter::~LogWriter()
{
    close();
}

bool LogWriter::open(const QString &fileName, Mode mode, QString *reason)
{
    close();
    m_file.setFileName(fileName);
    // Unbuffered: a line goes to the system in one write, never half of it
    // left in a buffer of ours.
    const QIODevice::OpenMode how =
        QIODevice::WriteOnly | QIODevice::Unbuffered |
        (mode == Mode::Append ? QIODevice::Append : QIODevice::Truncate);
    if (!m_file.open(how)) {
        *reason = m_file.errorString();
        return false;
    }
    return true;
}

bool LogWriter::write(const QString &text, QString *reason)
{
    const QByteArray bytes = m_encoder.encode(text);
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        *reason = m_file.errorString();
        return false;
    }
    return syncToDisk(m_file.handle(), reason);
}

void LogWriter::close()
{
    if (m_file.isOpen())
        m_file.close();
}
