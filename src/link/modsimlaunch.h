// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

class QProcess;

// Starts the module simulator in the given process with its line at `link`
// (a pseudo-terminal it makes there) and waits until it says it is ready.
// Empty when it is; otherwise why not. The demo and the test rigs both start
// it this way.
QString launchModsim(QProcess &process, const QString &program, const QString &link,
                     const QStringList &moreArguments = {},
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
