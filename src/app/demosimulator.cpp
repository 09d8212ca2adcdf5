// SPDX-License-Identifier: GPL-3.0-or-later
#include "demosimulator.h"

#include "core/apptexts.h"
#include "link/modsimlaunch.h"
#include "monitor.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {
constexpr int StartTimeoutMs = 10000; // generous: a loaded machine starts slowly

const QString FolderPrefix = QStringLiteral("qev-demo-");
const QString LinkName = QStringLiteral("ttyQEV1");
// Names the program that made the folder, so the next demo knows whether it
// still runs.
const QString PidFileName = QStringLiteral("qev.pid");
// A folder without its pid file is taken as being made just now, until this
// old.
constexpr qint64 UnclaimedGraceS = 60;
// Where the serial port library may have put the line's lock file, as it
// looks for a writable one.
constexpr const char *LockFolders[] = {"/var/lock",        "/run/lock",       "/etc/locks",
                                       "/var/spool/locks", "/var/spool/uucp", "/tmp",
                                       "/var/tmp"};

// A folder only this user reaches; in the session's runtime folder where
// there is one, so even what a killed program leaves behind goes at logout.
QString baseFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QDir(QFile::decodeName(runtime)).exists()
               ? QFile::decodeName(runtime)
               : QDir::tempPath();
}

bool running(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The pid on the first line of file; 0 when there is none.
qint64 pidIn(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine(32).trimmed().toLongLong();
}

// The name of the lock file the port library keeps for a line: its path
// with '/' made '_'.
QString lockFileName(const QString &linkPath)
{
    QString name = linkPath;
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

// What a demo killed before it could tidy up left behind: its folder (the
// simulator removes its link, but nothing removes the folder) and the lock
// file of its line, also where the folder went already. Only what names a
// program that runs no more goes.
void clearLeftovers(const QString &base)
{
    const QFileInfoList folders = QDir(base).entryInfoList(
        {FolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &folder : folders) {
        if (!folder.isWritable() || folder.isSymLink())
            continue;
        const QString pidFile = folder.filePath() + u'/' + PidFileName;
        if (QFileInfo::exists(pidFile)) {
            if (running(pidIn(pidFile)))
                continue;
        } else if (folder.lastModified().secsTo(QDateTime::currentDateTime()) < UnclaimedGraceS) {
            continue;
        }
        QDir(folder.filePath()).removeRecursively();
    }
    // LCK.._run_user_1000_qev-demo-AbC123_ttyQEV1 and the like.
    const QString lockPrefix = lockFileName(base + u'/' + FolderPrefix);
    const QString lockSuffix = lockFileName(u'/' + LinkName).mid(5);
    for (const char *lockFolder : LockFolders) {
        const QFileInfoList locks =
            QDir(QFile::decodeName(lockFolder))
                .entryInfoList({lockPrefix + u'*' + lockSuffix}, QDir::Files | QDir::System);
        for (const QFileInfo &lock : locks) {
            if (lock.isWritable() && !running(pidIn(lock.filePath())))
                QFile::remove(lock.filePath());
        }
    }
}

QString folderTemplate()
{
    const QString base = baseFolder();
    clearLeftovers(base);
    return base + u'/' + FolderPrefix + QStringLiteral("XXXXXX");
}
} // namespace

DemoSimulator::DemoSimulator() : m_dir(folderTemplate())
{
    if (!m_dir.isValid())
        return;
    QFile pid(m_dir.filePath(PidFileName));
    if (pid.open(QIODevice::WriteOnly))
        pid.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
}

DemoSimulator::~DemoSimulator()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End of input is the simulator's signal to remove its link and end.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString DemoSimulator::linkPath() const
{
    return m_dir.filePath(LinkName);
}

QString DemoSimulator::bundledProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modsim");
}

bool DemoSimulator::start(const QString &program)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no folder for the simulator's link: %1").arg(m_dir.errorString());
        return false;
    }
    const QString path = program.isEmpty() ? bundledProgram() : program;
#ifdef Q_OS_LINUX
    // Should this program die without its destructors (SIGKILL, a crash),
    // the simulator hears of it at once rather than at its next read.
    const pid_t parent = ::getpid();
    m_process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) // died before the line above took hold
            ::raise(SIGTERM);
    });
#endif
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_error =
        launchModsim(m_process, path, linkPath(), {}, std::chrono::milliseconds(StartTimeoutMs));
    return m_error.isEmpty();
}

void switchDemoOn(Monitor &monitor)
{
    frmMain &window = monitor.window();
    // The window's own switches, so the window, the polling and the plot
    // timer hear of it as from the operator.
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm", "cwPlot"}) {
        if (auto *button = window.findChild<TwoStateButton *>(QString::fromLatin1(name)))
            button->setValue(true);
    }
    window.showNote(AppTexts::DemoNote);
}
