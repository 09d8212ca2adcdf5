// SPDX-License-Identifier: GPL-3.0-or-later
#include "historykey.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace HistoryKey {

namespace {

// Reads the station's HMAC key from its file and hands back either the key or a sentence for the
// operator saying why it is refused. On Unix the file is opened once, and its type, owner, mode
// and size are checked on that open descriptor before any byte is read; elsewhere only the opening
// and the length are checked. Both ways then share the length limits and the removal of line ends.
// Key bytes already read are wiped before a refusal.
QString refused(const QString &fileName, const QString &why)
{
    return QStringLiteral("the calibration history key %1 is refused: %2.").arg(fileName, why);
}

} // namespace

std::variant<QByteArray, QString> read(const QString &fileName)
{
    QByteArray key;
#ifdef Q_OS_UNIX
    // The mode is checked on the file that is read, not on a name that may
    // point elsewhere a moment later.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return refused(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st
    {
    };
    // Set up only once the descriptor is valid; from here on each return closes it.
    const auto close = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        return refused(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return refused(fileName, QStringLiteral("it is not a plain file"));
    if (st.st_uid != ::geteuid())
        return refused(fileName, QStringLiteral("it belongs to another account (uid %1) than "
                                                "the one the program runs as (uid %2)")
                                     .arg(st.st_uid)
                                     .arg(::geteuid()));
    // Any bit for group or others refuses the file: 0640 leaves 040 and fails, while 0600 and 0400
    // leave 0 and pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return refused(
            fileName,
            QStringLiteral("other accounts may read or write it (mode %1): only the "
                           "station's account may, chmod 600 %2")
                .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'), fileName));
    // An early answer from the reported size; the file may still grow, so the length is checked
    // again after reading.
    if (st.st_size > LongestKey)
        return refused(
            fileName,
            QStringLiteral("it holds more than %1 bytes: it is no key file").arg(LongestKey));
    // One byte more than allowed, so that a file that is too long shows itself without being read
    // to its end.
    key.resize(LongestKey + 1);
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, static_cast<size_t>(key.size() - got));
        // A signal interrupted the read before it got anything, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
            return refused(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0)
            break;
        // A read may bring fewer bytes than asked for, so the loop goes on until the end of the
        // file or a full buffer.
        got += n;
    }
    key.truncate(got);
#else
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refused(fileName, file.errorString());
    key = file.read(LongestKey + 1);
#endif
    // Counted before line ends are removed: 4096 key bytes and a newline make 4097 and are
    // refused.
    if (key.size() > LongestKey) {
        // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be
        // optimised away.
        OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
        return refused(
            fileName,
            QStringLiteral("it holds more than %1 bytes: it is no key file").arg(LongestKey));
    }
    // Written with echo or an editor, the file ends with a line end that is no part of the key.
    while (key.endsWith('\n') || key.endsWith('\r'))
        key.chop(1);
    // Counted without line ends: 15 characters and a newline fill 16 bytes but are refused. Base64
    // text is not decoded, so 32 random bytes count as 44.
    if (key.size() < ShortestKey) {
        OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
        return refused(
            fileName, key.isEmpty() ? QStringLiteral("it is empty")
                                    : QStringLiteral("it holds %1 bytes, fewer than %2 (head -c 32 "
                                                     "/dev/urandom | base64 > FILE makes one)")
                                          .arg(key.size())
                                          .arg(ShortestKey));
    }
    return key;
}

} // namespace HistoryKey
