// SPDX-License-Identifier: GPL-3.0-or-later
#include "termination.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: one byte to the event loop. errno is
// the interrupted code's; a full pipe means a byte is waiting already.
void onSignal(int)
{
    const int saved = errno;
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &one, 1);
    errno = saved;
}
} // namespace

void quitOnTerminationSignals(QObject *context)
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return; // the default action (ending at once) stays; rows are on disk already
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char drained[16];
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], drained, sizeof drained);
        // A second signal, should the way out hang, ends the program at once.
        for (int sig : Signals) {
            struct sigaction now = {};
            if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == onSignal)
                ::signal(sig, SIG_DFL);
        }
        // Ends every loop running now (a message box's too) and, should the
        // main loop not have started yet, the main loop once it does.
        QCoreApplication::exit(0);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : Signals) {
        // A signal ignored when the program started (nohup, a background
        // job) stays ignored.
        struct sigaction before = {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
}
#else
void quitOnTerminationSignals(QObject *) {}
#endif
