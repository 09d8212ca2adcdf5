// SPDX-License-Identifier: GPL-3.0-or-later
#include "logwriter.h"

#include "core/apptexts.h"

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    {
        const std::lock_guard lock(m_mutex);
        m_failure.reset();
        m_failureTold = false;
        m_stopping = false;
        m_queue.clear();
    }
    m_thread = std::thread(&LogWriter::run, this);
    return true;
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
    const std::lock_guard lock(m_mutex);
    if (!m_thread.joinable() || m_failure)
        return;
    m_queue.push_back(bytes);
    m_wake.notify_one();
}

void LogWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        const QByteArray row = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        QString reason;
        const bool ok = stillAtItsName(&reason) && m_file.append(row, &reason);
        lock.lock();
        m_busy = false;
        if (ok) {
            QMetaObject::invokeMethod(this, &LogWriter::rowWritten, Qt::QueuedConnection);
        } else {
            // Nothing after a failed row: the rows behind it would leave a gap
            // nobody sees.
            m_failure = reason;
            m_queue.clear();
            QMetaObject::invokeMethod(
                this, [this] { deliverFailure(); }, Qt::QueuedConnection);
        }
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void LogWriter::waitForRows()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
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
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
    }
    m_thread.join();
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
