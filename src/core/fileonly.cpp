// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileonly.h"

#include "apptexts.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool openFileOnly(QFile &file, QString &reason)
{
#ifdef Q_OS_UNIX
    // With O_NONBLOCK a pipe opens for reading at once, even with no writer; O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int fd =
        ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = qt_error_string(errno);
        return false;
    }
    // Zeroed, so a failed fstat leaves st_mode 0 and the chain below ends at the system's error.
    // The descriptor is asked, not the name, so the file judged is the file read.
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved before later calls can change errno; used only when fstat failed.
        const int error = errno;
        reason = S_ISFIFO(st.st_mode)                         ? AppTexts::ReviewPipe
                 : S_ISDIR(st.st_mode)                        ? AppTexts::ReviewFolder
                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? AppTexts::ReviewDevice
                 : st.st_mode != 0                            ? AppTexts::ReviewNotAFile
                                                              : qt_error_string(error);
        ::close(fd);
        return false;
    }
    // A file's reads do not wait anyway; clear the flag all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Once open, the QFile closes the descriptor itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        return false;
    }
    return true;
#else
    // The open below could wait, so the name is checked first.
    if (!QFileInfo(file.fileName()).isFile()) {
        reason = AppTexts::ReviewNotAFile;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    return true;
#endif
}
