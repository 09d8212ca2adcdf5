// SPDX-License-Identifier: GPL-3.0-or-later
#include "logwriter.h"

#include "core/apptexts.h"
#include "core/workerthread.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <QStorageInfo>
#else
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file an open descriptor is: its device and inode.
std::optional<std::pair<quint64, quint64>> identityOf(int handle)
{
#ifdef Q_OS_WIN
    Q_UNUSED(handle);
    return std::nullopt;
#else
    struct stat open = {};
    if (::fstat(handle, &open) != 0)
        return std::nullopt;
    return std::pair{quint64(open.st_dev), quint64(open.st_ino)};
#endif
}

} // namespace

LogWriter::LogWriter(QObject *parent) : QObject(parent), m_encoder(QStringConverter::System) {}

LogWriter::~LogWriter()
{
    close();
}

bool LogWriter::open(const QString &fileName, Mode mode, QString *reason)
{
    close();
    if (!m_file.open(fileName,
                     mode == Mode::Append ? DurableAppend::Mode::Append
                                          : DurableAppend::Mode::Truncate,
                     reason))
        return false;
    m_fileName = fileName;
    m_identity = identityOf(m_file.handle());
    startWriting();
    return true;
}

bool LogWriter::resume(const QString &header, QString *reason)
{
    close();
#ifndef Q_OS_WIN
    // Rows of this log go to this log only: a file that took its name in the
    // meantime is somebody else's, and a deleted one is not made again.
    struct stat named = {};
    if (::stat(QFile::encodeName(m_fileName).constData(), &named) != 0) {
        // A disk that cannot be read just now may come back; a name that is
        // not there any more will not.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refuse(AppTexts::LogFileDeleted, Failure::FileGone, reason);
        return refuse(systemReason(error), Failure::Other, reason);
    }
    if (!m_identity || quint64(named.st_dev) != m_identity->first ||
        quint64(named.st_ino) != m_identity->second)
        return refuse(AppTexts::LogFileReplaced, Failure::FileGone, reason);
#endif
    QString failed;
    if (!m_file.open(m_fileName, DurableAppend::Mode::Append, &failed))
        return refuse(failed, Failure::Other, reason);
    if (identityOf(m_file.handle()) != m_identity) {
        // Replaced between the look and the open.
        m_file.close();
        return refuse(AppTexts::LogFileReplaced, Failure::FileGone, reason);
    }
    startWriting();
    const QByteArray bytes = m_encoder.encode(header);
    m_thread->post([this, bytes] { writeHeader(bytes); });
    return true;
}

bool LogWriter::refuse(const QString &why, Failure kind, QString *reason)
{
    // Told by the return, not by writeFailed.
    const std::lock_guard lock(m_mutex);
    m_failure = why;
    m_failureKind = kind;
    m_failureTold = true;
    *reason = why;
    return false;
}

void LogWriter::startWriting()
{
    {
        const std::lock_guard lock(m_mutex);
        m_failure.reset();
        m_failureKind = Failure::None;
        m_failureTold = false;
    }
    m_thread = std::make_unique<WorkerThread>(QStringLiteral("qev-logwrite"));
    m_thread->start();
}

bool LogWriter::stillAtItsName(QString *reason) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(reason);
    return true; // an open file cannot be deleted or renamed there
#else
    // Rows written to a file that was deleted, renamed or replaced would go
    // where nobody can reach them.
    struct stat open = {};
    struct stat named = {};
    if (::fstat(m_file.handle(), &open) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (open.st_nlink == 0) {
        *reason = AppTexts::LogFileDeleted;
        return false;
    }
    if (::stat(QFile::encodeName(m_fileName).constData(), &named) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        *reason = AppTexts::LogFileReplaced;
        return false;
    }
    return true;
#endif
}

bool LogWriter::write(const QString &text, QString *reason)
{
    waitForRows();
    const QByteArray bytes = m_encoder.encode(text);
    return m_file.append(bytes, reason);
}

void LogWriter::writeLater(const QString &text)
{
    const QByteArray bytes = m_encoder.encode(text);
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread || m_failure)
            return;
    }
    m_thread->post([this, bytes] { writeRow(bytes); });
}

void LogWriter::writeRow(const QByteArray &row)
{
    if (writeTo(row))
        QMetaObject::invokeMethod(this, &LogWriter::rowWritten, Qt::QueuedConnection);
}

void LogWriter::writeHeader(const QByteArray &header)
{
    if (writeTo(header))
        QMetaObject::invokeMethod(this, &LogWriter::resumed, Qt::QueuedConnection);
}

bool LogWriter::writeTo(const QByteArray &bytes)
{
    {
        // Nothing after a failed row: the rows behind it would leave a gap
        // nobody sees.
        const std::lock_guard lock(m_mutex);
        if (m_failure)
            return false;
    }
    QString reason;
    Failure kind = Failure::FileGone;
    if (stillAtItsName(&reason)) {
        if (m_file.append(bytes, &reason))
            return true;
        kind = m_file.fault() == DurableAppend::Fault::DiskFull ? Failure::NoRoom : Failure::Other;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_failure = reason;
        m_failureKind = kind;
    }
    QMetaObject::invokeMethod(
        this, [this] { deliverFailure(); }, Qt::QueuedConnection);
    return false;
}

LogWriter::Failure LogWriter::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failureKind;
}

qint64 LogWriter::roomLeft() const
{
    const QString folder = QFileInfo(m_fileName).absolutePath();
#ifdef Q_OS_WIN
    QStorageInfo disk(folder);
    return disk.isValid() ? disk.bytesAvailable() : -1;
#else
    // One system call, no mount table read: cheap enough for every tick.
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
#endif
}

void LogWriter::waitForRows()
{
    if (m_thread)
        m_thread->drain();
}

void LogWriter::deliverFailure()
{
    QString reason;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_failure || m_failureTold)
            return;
        m_failureTold = true;
        reason = *m_failure;
    }
    emit writeFailed(reason);
}

void LogWriter::stopThread()
{
    if (!m_thread)
        return;
    // Every row handed on is written (or has failed) before the file is
    // closed here; the thread, idle by then, ends on its own.
    m_thread->drain();
    m_thread->stop();
    m_thread.reset();
}

std::optional<QString> LogWriter::close()
{
    stopThread();
    if (m_file.isOpen())
        m_file.close();
    const std::lock_guard lock(m_mutex);
    if (!m_failure || m_failureTold)
        return std::nullopt;
    m_failureTold = true;
    return m_failure;
}
