// SPDX-License-Identifier: GPL-3.0-or-later
#include "logreadjob.h"

#include "core/apptexts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr qint64 PieceBytes = 1 << 20;
// A row of the logger is 60 to 90 bytes. Room for more rows than the file
// can hold costs nothing until it is written, and is given back at the end.
constexpr qint64 LeastRowBytes = 48;
// Beyond this many rows (a season at half a second) the room grows as rows
// come: a file of a terabyte, mostly holes, reserves no terabytes.
constexpr qint64 MostRowsReserved = qint64(1) << 24;
} // namespace

LogReadResult readLogFile(const QString &fileName, LogReadProgress &progress, const QLocale &locale)
{
    LogReadResult result;
    QFile file(fileName);
    if (!openFileOnly(file, result.reason)) {
        result.outcome = LogReadResult::Outcome::CannotOpen;
        return result;
    }
    // Rows before any dated header belong to the file's first day as far as
    // anyone can tell.
    const QFileInfo info(fileName);
    const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    auto columns = std::make_shared<LogColumns>();
    const qint64 size = file.size();
    if (size > 0)
        columns->reserve(std::size_t(std::min(size / LeastRowBytes + 1, MostRowsReserved)));
    LogParser parser(*columns, born.date(), locale);
    std::vector<char> piece(static_cast<std::size_t>(PieceBytes));
    qint64 total = 0;
    for (;;) {
        if (progress.cancel.load(std::memory_order_relaxed))
            return result;
        const qint64 n = file.read(piece.data(), PieceBytes);
        if (n <= 0)
            break;
        parser.feed(piece.data(), std::size_t(n));
        total += n;
        progress.bytes.store(total, std::memory_order_relaxed);
        progress.rows.store(parser.summary().rows, std::memory_order_relaxed);
        if (total >= PieceBytes && parser.summary().rows == 0 && parser.summary().headers == 0)
            break;
    }
    parser.finish();
    result.summary = parser.summary();
    if (result.summary.rows == 0) {
        result.outcome = LogReadResult::Outcome::NoRows;
        return result;
    }
    columns->finish();
    result.columns = std::move(columns);
    result.outcome = LogReadResult::Outcome::Read;
    return result;
}

LogReadJob::LogReadJob(const QString &fileName, QObject *parent)
    : QObject(parent), m_fileName(fileName)
{
    const QFileInfo info(fileName);
    if (info.isFile())
        m_fileSize = info.size();
}

LogReadJob::~LogReadJob()
{
    // A reading stops at its next piece.
    cancel();
    m_thread.join();
}

void LogReadJob::start()
{
    if (m_thread.isStarted())
        return;
    // The work holds its own share, so nothing it touches goes away early.
    m_thread.post([shared = m_shared, name = m_fileName, locale = QLocale()] {
        shared->result = readLogFile(name, shared->progress, locale);
    });
    m_thread.stop();
    m_thread.whenEnded(this, [this] { emit finished(); });
    m_thread.start(QThread::LowPriority);
}

void LogReadJob::cancel()
{
    m_shared->progress.cancel.store(true);
}

bool LogReadJob::isRunning() const
{
    return m_thread.isRunning();
}

qint64 LogReadJob::bytesRead() const
{
    return m_shared->progress.bytes.load(std::memory_order_relaxed);
}

qint64 LogReadJob::rowsRead() const
{
    return m_shared->progress.rows.load(std::memory_order_relaxed);
}

LogReadResult LogReadJob::takeResult()
{
    if (!m_thread.isStarted())
        return {};
    // finished() comes as the thread ends; this is that moment.
    m_thread.join();
    LogReadResult r = std::move(m_shared->result);
    m_shared->result = {};
    return r;
}
