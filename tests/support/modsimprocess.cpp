// SPDX-License-Identifier: GPL-3.0-or-later
#include "modsimprocess.h"

#include "link/modsimlaunch.h"

#include <QDeadlineTimer>
#include <QFileInfo>

ModsimProcess::ModsimProcess(int portNumber, int turnaroundMs, const QString &program)
    : m_program(program), m_port(portNumber), m_turnaroundMs(turnaroundMs)
{
}

ModsimProcess::~ModsimProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    qunsetenv(QByteArray("QEV_COMM" + QByteArray::number(m_port)).constData());
}

bool ModsimProcess::start()
{
    if (!m_dir.isValid())
        return false;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString failed =
        launchModsim(m_process, m_program, linkPath(),
                     {QStringLiteral("--turnaround-ms"), QString::number(m_turnaroundMs)});
    if (!failed.isEmpty()) {
        qWarning("%s", qPrintable(failed));
        return false;
    }
    qputenv(QByteArray("QEV_COMM" + QByteArray::number(m_port)).constData(),
            QFile::encodeName(linkPath()));
    return true;
}

QString ModsimProcess::command(const QString &line)
{
    m_process.write((line + u'\n').toUtf8());
    m_process.waitForBytesWritten(3000);
    QDeadlineTimer deadline(5000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return QStringLiteral("error: no answer");
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

bool ModsimProcess::setKnownValues()
{
    for (const char *cmd :
         {"value 5 1000", "value 6 2800", "value 1 25", "value 2 18.5", "value 3 21.25"})
        if (command(QString::fromLatin1(cmd)) != QStringLiteral("ok"))
            return false;
    return true;
}
