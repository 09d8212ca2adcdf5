// SPDX-License-Identifier: GPL-3.0-or-later
#include "logwriter.h"

#include "core/apptexts.h"
#include "core/workerthread.h"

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
    }
    m_thread = std::make_unique<WorkerThread>(QStringLiteral("qev-logwrite"));
    m_thread->start();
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
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread || m_failure)
            return;
    }
    m_thread->post([this, bytes] { writeRow(bytes); });
}

void LogWriter::writeRow(const QByteArray &row)
{
    {
        // Nothing after a failed row: the rows behind it would leave a gap
        // nobody sees.
        const std::lock_guard lock(m_mutex);
        if (m_failure)
            return;
    }
    QString reason;
    if (stillAtItsName(&reason) && m_file.append(row, &reason)) {
        QMetaObject::invokeMethod(this, &LogWriter::rowWritten, Qt::QueuedConnection);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_failure = reason;
    }
    QMetaObject::invokeMethod(
        this, [this] { deliverFailure(); }, Qt::QueuedConnection);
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
