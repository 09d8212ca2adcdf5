// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tinydisk {

inline bool writeProcFile(const char *path, const QByteArray &text)
{
    FILE *f = std::fopen(path, "w");
    if (!f)
        return false;
    const bool whole = std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), f) ==
                       static_cast<std::size_t>(text.size());
    return std::fclose(f) == 0 && whole;
}

// As a user, the test process takes a user and mount namespace of its own
// before anything starts a thread, so it may mount its small disks where
// root is not at hand. It keeps its uid and, of the namespace's privileges,
// only the one to mount: files it may not read stay unreadable to it, and
// the programs it starts run as the user they always did.
inline bool enterOwnMountNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    writeProcFile("/proc/self/setgroups", "deny");
    if (!writeProcFile("/proc/self/uid_map",
                       QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1\n") ||
        !writeProcFile("/proc/self/gid_map",
                       QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1\n"))
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    caps[0].effective = caps[0].permitted = 1u << CAP_SYS_ADMIN;
    if (::syscall(SYS_capset, &header, caps) != 0)
        return false;
    // The disks mounted here stay here.
    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return true;
}

inline const bool userMounts = enterOwnMountNamespace();

} // namespace tinydisk

// A real small disk: a tmpfs of a few pages mounted on a temporary folder
// (as root, or as a user where user namespaces are allowed). Its last free
// page fills and a write crossing into the next one is cut short by the
// system, as on a real full disk; remounted read-only it refuses every write
// as a read-only disk does.
class TinyDisk
{
public:
    explicit TinyDisk(const QString &size = QStringLiteral("16k"))
    {
        if (::geteuid() != 0 && !tinydisk::userMounts)
            return;
        const QByteArray options = "size=" + size.toLatin1();
        m_mounted =
            m_dir.isValid() && ::mount("qevtest", QFile::encodeName(m_dir.path()).constData(),
                                       "tmpfs", 0, options.constData()) == 0;
    }
    ~TinyDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Why a test that needs the disk cannot have it here.
    static const char *whyNot()
    {
        return "mounting a small tmpfs needs root or a user namespace, and neither is here";
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    qint64 bytesFree() const
    {
        QStorageInfo disk(m_dir.path());
        disk.refresh();
        return disk.bytesAvailable();
    }
    // Takes every free page but leaveBytes (rounded down to whole pages);
    // with none left, also whatever a file's last page still takes.
    void fill(qint64 leaveBytes = 0) const
    {
        // Never on the machine's own disk: it would be filled to the last page.
        if (!m_mounted)
            return;
        QFile filler(m_dir.filePath(QStringLiteral("filler%1").arg(m_fillers++)));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray page(4096, 'x');
        while (bytesFree() - page.size() >= leaveBytes && filler.write(page) == page.size()) {
        }
        if (leaveBytes > 0)
            return;
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }
    // Gives the filler's pages back.
    void unfill() const
    {
        for (int i = 0; i < m_fillers; ++i)
            QFile::remove(m_dir.filePath(QStringLiteral("filler%1").arg(i)));
    }
    bool remountReadOnly() const
    {
        return ::mount("qevtest", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    mutable int m_fillers = 0;
};
