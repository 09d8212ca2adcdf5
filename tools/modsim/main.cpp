// SPDX-License-Identifier: GPL-3.0-or-later
//
// modsim: plays the instrument package on a pseudo-terminal.
//
//   modsim --link PATH [--turnaround-ms N]
//
// Creates a pty pair, makes PATH a symlink to the slave, prints "ready PATH"
// and answers "$<addr>RD\r" like the acquisition modules: thermistors on 1 to
// 3, the flow gauge on 5 and the pH module on 6 at 19200 baud, the
// calibration pH module on 1 at 9600 baud. A module only hears commands sent
// at its own line speed, which is read from the settings the program put on
// the slave. Replies are "*", a sign, eight characters and a carriage return,
// paced at the line speed.
//
// Standard input takes one command a line, each answered "ok" or "error: ...":
//   value ADDR NUMBER   fix a module's value (ADDR 1-3, 5, 6, or c for calibration)
//   drift ADDR          back to drifting values
//   fault ADDR MODE     none silent question short nonumber late stray lf babble
//   stuck ADDR          the module repeats the value it last gave (a dead sensor)
//   clear ADDR          no fault and not stuck any more
//   unplug              the device goes away
//   replug              a new pty at the same PATH
//   replug-as NEWPATH   a new pty linked at NEWPATH instead: the same adapter
//                       under another name, as a USB adapter plugged into
//                       another socket comes back
// It runs until standard input closes or SIGTERM, then removes the link.

#include "commands.h"
#include "modsim.h"
#include "pty.h"
#include "replythread.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace {

// The pty and the thread answering on it, there while plugged.
class Device : public PlugSwitch
{
public:
    Device(Modsim &sim, std::string link) : m_sim(sim), m_link(std::move(link)) {}
    ~Device() override { unplug(); }

    bool plugged() const override { return m_pty != nullptr; }

    void unplug() override
    {
        // The thread uses the pty, so it goes first.
        m_replies.reset();
        m_pty.reset();
        m_sim.lineLost();
    }

    bool replugAs(const std::string &path) override
    {
        const std::string before = std::exchange(m_link, path);
        if (replug())
            return true;
        m_link = before;
        return false;
    }

    bool replug() override
    {
        m_pty = Pty::open(m_link);
        if (!m_pty)
            return false;
        try {
            m_replies = std::make_unique<ReplyThread>(m_sim, *m_pty);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "modsim: reply thread: %s\n", e.what());
            m_pty.reset();
            return false;
        }
        return true;
    }

private:
    Modsim &m_sim;
    std::string m_link;
    std::unique_ptr<Pty> m_pty;
    std::unique_ptr<ReplyThread> m_replies;
};

int usage()
{
    std::fprintf(stderr, "usage: modsim --link PATH [--turnaround-ms N]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string link;
    int turnaroundMs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--link" && i + 1 < argc)
            link = argv[++i];
        else if (a == "--turnaround-ms" && i + 1 < argc)
            turnaroundMs = std::max(0, std::atoi(argv[++i]));
        else
            return usage();
    }
    if (link.empty())
        return usage();

    // Termination arrives as a readable descriptor beside standard input;
    // blocked here, before any thread starts, so no thread takes it instead.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const UniqueFd signals(signalfd(-1, &stopSignals, SFD_CLOEXEC));
    std::signal(SIGPIPE, SIG_IGN);

    Modsim sim{std::chrono::milliseconds(turnaroundMs)};
    Device device(sim, link);
    if (!device.replug())
        return 1;
    std::printf("ready %s\n", link.c_str());
    std::fflush(stdout);

    LineSplitter lines;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents == 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        lines.append(std::string_view(buf, static_cast<size_t>(n)));
        while (const auto line = lines.next()) {
            std::printf("%s\n", runCommand(*line, sim, device).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
