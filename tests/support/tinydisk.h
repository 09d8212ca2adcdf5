// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// A real small disk: a tmpfs of a few pages mounted on a temporary folder
// (only root may mount). Its last free page fills and a write crossing into
// the next one is cut short by the system, as on a real full disk; remounted
// read-only it refuses every write as a read-only disk does.
class TinyDisk
{
public:
    explicit TinyDisk(const QString &size = QStringLiteral("16k"))
    {
        if (::geteuid() != 0)
            return;
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                       QStringLiteral("-o"), QStringLiteral("size=") + size,
                                       QStringLiteral("qevtest"), m_dir.path()}) == 0;
    }
    ~TinyDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Why a test that needs the disk cannot have it here.
    static const char *whyNot() { return "mounting a small tmpfs needs root"; }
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
        return QProcess::execute(
                   QStringLiteral("mount"),
                   {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_dir.path()}) == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    mutable int m_fillers = 0;
};
