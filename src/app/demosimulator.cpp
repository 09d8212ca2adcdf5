// SPDX-License-Identifier: GPL-3.0-or-later
#include "demosimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {
constexpr int StartTimeoutMs = 10000; // generous: a loaded machine starts slowly

// A folder only this user reaches; in the session's runtime folder where
// there is one, so even what a killed program leaves behind goes at logout.
QString folderTemplate()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && QDir(QFile::decodeName(runtime)).exists()
                             ? QFile::decodeName(runtime)
                             : QDir::tempPath();
    return base + QStringLiteral("/qev-demo-XXXXXX");
}
} // namespace

DemoSimulator::DemoSimulator() : m_dir(folderTemplate()) {}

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
    return m_dir.filePath(QStringLiteral("ttyQEV1"));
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
    m_process.start(path, {QStringLiteral("--link"), linkPath()});
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("cannot start the module simulator %1: %2")
                      .arg(path, m_process.errorString());
        return false;
    }
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() ||
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = QStringLiteral("the module simulator %1 did not come up").arg(path);
            return false;
        }
    }
    const QString ready = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    if (ready != QStringLiteral("ready ") + linkPath()) {
        m_error = QStringLiteral("the module simulator %1 said: %2").arg(path, ready);
        return false;
    }
    return true;
}
