// SPDX-License-Identifier: GPL-3.0-or-later
#include "secretfile.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Fetches a secret from a file or from an environment variable. The file is opened first and
// judged through its descriptor, so the checks and the read concern the same file even if the path
// is replaced meanwhile. Failure gives nullopt, while an empty file gives an empty text. The
// variable moves into a table shared by all callers, where later calls find it.
std::optional<QString> readSecretFile(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<QString> {
        if (error)
            *error = QStringLiteral("Cannot use the password file %1: %2.").arg(path, why);
        return std::nullopt;
    };
    // Opened without waiting and looked at before anything is read: a FIFO
    // would hold the start until someone writes to it, a device forever.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    // On success the QFile owns the descriptor, so the returns further down need no close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is not a regular file (a pipe, a device or a folder)"));
    // Mode 0640 is refused for its group read bit and 0600 passes; execute bits are not looked at.
    if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
        return fail(QStringLiteral("others may read or change it; make it yours alone "
                                   "(chmod 600)"));
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString takeSecretVariable(const char *name)
{
    static QMutex mutex;
    static QHash<QByteArray, QString> taken;
    const QMutexLocker lock(&mutex);
    const QByteArray key(name);
    // Reading and unsetting happen under one lock, so a second thread cannot find the variable
    // gone before the table has it. A variable set anew replaces the kept value.
    if (qEnvironmentVariableIsSet(name)) {
        taken.insert(key, qEnvironmentVariable(name));
        qunsetenv(name);
    }
    return taken.value(key);
}
