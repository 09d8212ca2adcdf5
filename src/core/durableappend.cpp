// SPDX-License-Identifier: GPL-3.0-or-later
#include "durableappend.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isDiskFull(int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

// Where the file ends now, or -1 where it has no end (a pipe).
qint64 endOf(int fd)
{
#ifdef Q_OS_WIN
    return _lseeki64(fd, 0, SEEK_END);
#else
    return static_cast<qint64>(::lseek(fd, 0, SEEK_END));
#endif
}

// Cuts the file back to size on its descriptor. QFile::resize() would flush
// first, and that flush fails again on a full disk, leaving the tail there.
bool cutTo(int fd, qint64 size)
{
#ifdef Q_OS_WIN
    if (_chsize_s(fd, size) != 0)
        return false;
    _lseeki64(fd, size, SEEK_SET);
#else
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return false;
    ::lseek(fd, static_cast<off_t>(size), SEEK_SET);
#endif
    return true;
}

} // namespace

bool DurableAppend::syncToDisk(int handle, QString *reason)
{
#ifdef Q_OS_WIN
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    if (FlushFileBuffers(h) || GetLastError() == ERROR_INVALID_HANDLE)
        return true;
    if (GetLastError() == ERROR_DISK_FULL)
        errno = ENOSPC;
    *reason = qt_error_string(static_cast<int>(GetLastError()));
    return false;
#else
#ifdef Q_OS_LINUX
    const int rc = ::fdatasync(handle);
#else
    const int rc = ::fsync(handle);
#endif
    // Devices that cannot be synced (a pipe, /dev/null) have nothing to lose,
    // so they pass.
    if (rc == 0 || errno == EINVAL || errno == EROFS)
        return true;
    *reason = systemReason(errno);
    return false;
#endif
}

qint64 DurableAppend::writeToFile(int handle, const char *data, qint64 size)
{
#ifdef Q_OS_WIN
    return _write(handle, data, static_cast<unsigned>(size));
#else
    return ::write(handle, data, static_cast<size_t>(size));
#endif
}

bool DurableAppend::fail(int error, QString *reason)
{
    m_fault = isDiskFull(error) ? Fault::DiskFull : Fault::Other;
    if (reason)
        *reason = systemReason(error);
    return false;
}

bool DurableAppend::open(const QString &fileName, Mode mode, QString *reason)
{
    m_file.close();
    m_fault = Fault::None;
    m_file.setFileName(fileName);
    // Unbuffered: a record goes to the system in one write, never half of it
    // left in a buffer of ours.
    QIODevice::OpenMode how = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    if (mode == Mode::Truncate)
        how |= QIODevice::Truncate;
    if (!m_file.open(how)) {
        m_fault = Fault::Other;
        if (reason)
            *reason = m_file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    // Bytes as given: no line ends turned into two.
    _setmode(m_file.handle(), _O_BINARY);
#endif
    return true;
}

bool DurableAppend::appendUnsynced(const QByteArray &bytes, QString *reason)
{
    m_fault = Fault::None;
    if (!m_file.isOpen())
        return fail(EBADF, reason);
    const int fd = m_file.handle();
    // Where the record begins, so that a record cut short (a full disk) can
    // be taken back whole: a half record would be read as one.
    const qint64 start = endOf(fd);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 n = m_write(fd, bytes.constData() + written, bytes.size() - written);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The system took nothing and said nothing: a short write, which is
        // a full disk.
        const int error = n < 0 ? errno : ENOSPC;
        if (written > 0 && start >= 0)
            cutTo(fd, start);
        return fail(error, reason);
    }
    return true;
}

bool DurableAppend::append(const QByteArray &bytes, QString *reason)
{
    const qint64 start = m_file.isOpen() ? endOf(m_file.handle()) : -1;
    if (!appendUnsynced(bytes, reason))
        return false;
    if (sync(reason))
        return true;
    // Not known to be on the disk: the caller counts it lost, so it must not
    // turn up later either.
    if (start >= 0)
        cutTo(m_file.handle(), start);
    return false;
}

bool DurableAppend::sync(QString *reason)
{
    m_fault = Fault::None;
    if (!m_file.isOpen())
        return fail(EBADF, reason);
    errno = 0;
    QString why;
    if (m_sync(m_file.handle(), &why))
        return true;
    m_fault = isDiskFull(errno) ? Fault::DiskFull : Fault::Other;
    if (reason)
        *reason = why;
    return false;
}

bool DurableAppend::truncate(qint64 size, QString *reason)
{
    m_fault = Fault::None;
    if (!m_file.isOpen())
        return fail(EBADF, reason);
    if (!cutTo(m_file.handle(), size))
        return fail(errno, reason);
    return sync(reason);
}

bool DurableAppend::syncFolder(const QString &folder, QString *reason)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    Q_UNUSED(reason);
    return true; // names reach the disk with the files there
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (reason)
            *reason = systemReason(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok && reason)
        *reason = systemReason(errno);
    ::close(fd);
    return ok;
#endif
}

bool DurableAppend::replaceFile(const QString &fileName, const QByteArray &bytes, QString *reason,
                                Fault *fault)
{
    const QString temp = fileName + QStringLiteral(".new");
    DurableAppend f;
    if (!f.open(temp, Mode::Truncate, reason) || !f.append(bytes, reason)) {
        if (fault)
            *fault = f.fault();
        f.close();
        QFile::remove(temp);
        return false;
    }
    f.close();
#ifdef Q_OS_WIN
    const bool renamed =
        MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(temp).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(fileName).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!renamed) {
        if (reason)
            *reason = qt_error_string(static_cast<int>(GetLastError()));
        if (fault)
            *fault = Fault::Other;
        QFile::remove(temp);
        return false;
    }
#else
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(fileName).constData()) !=
        0) {
        const int error = errno;
        if (reason)
            *reason = systemReason(error);
        if (fault)
            *fault = isDiskFull(error) ? Fault::DiskFull : Fault::Other;
        QFile::remove(temp);
        return false;
    }
#endif
    if (fault)
        *fault = Fault::None;
    // The new name must survive a power cut as well as the bytes under it.
    syncFolder(QFileInfo(fileName).absolutePath(), nullptr);
    return true;
}
