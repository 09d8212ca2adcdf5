// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs the module simulator on a pty linked inside a temporary folder and
// points the given port number at it through QEV_COMM<n>. The simulator is
// the one built beside the tests unless another (an installed one) is named.
class ModsimProcess
{
public:
    explicit ModsimProcess(int portNumber = 1, int turnaroundMs = 3,
                           const QString &program = QStringLiteral(MODSIM_PATH));
    ~ModsimProcess();

    bool start();
    // Sends one command line and returns the simulator's answer line.
    QString command(const QString &line);
    // Sets every module to a known value (1000 Hz, 2800 mV and the thermistors
    // at 25, 18.5 and 21.25), as the read-out tests expect them; false when the
    // simulator refused one.
    bool setKnownValues();
    QString linkPath() const { return m_dir.filePath(QStringLiteral("ttyQEV")); }
    // Another path in the simulator's folder, for "replug-as".
    QString otherPath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_program;
    int m_port;
    int m_turnaroundMs;
};
