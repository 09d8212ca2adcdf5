// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Monitor;

// The module simulator behind "qev --demo": the bundled modsim, run by the
// program on a pseudo-terminal of its own and linked in a private folder.
// It never outlives the program: ending normally closes its standard input,
// which ends it; should the program be killed or crash, the kernel closes
// that pipe as well, and the simulator is also sent SIGTERM when its parent
// dies. Either way it removes its link on the way out.
class DemoSimulator
{
public:
    // The link's path is fixed from here on, so port 1 can be pointed at it
    // before anything runs.
    DemoSimulator();
    ~DemoSimulator();

    DemoSimulator(const DemoSimulator &) = delete;
    DemoSimulator &operator=(const DemoSimulator &) = delete;

    // Where the simulator's pty will be linked.
    QString linkPath() const;

    // Starts program (the modsim beside the running program when empty) and
    // waits until the link is in place. False with errorText() when not.
    bool start(const QString &program = {});
    QString errorText() const { return m_error; }

    // The modsim installed or built beside the running program.
    static QString bundledProgram();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
};

// What "qev --demo" shows at once, so a newcomer sees every instrument move
// without knowing which switches to press: the flow, pH and thermistor
// channels and plotting switched on, as the operator would switch them, and
// the status bar saying so. Start-up without --demo stays all off.
void switchDemoOn(Monitor &monitor);
