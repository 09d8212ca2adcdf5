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
//   unplug              the device goes away
//   replug              a new pty at the same PATH
// It runs until standard input closes or SIGTERM, then removes the link.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A late reply comes well after the program's 35 ms reply wait, with room for
// a loaded machine, and before the next one-second poll.
constexpr int LateReplyMs = 150;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}

enum class Fault
{
    None,
    Silent,
    Question,
    Short,
    NoNumber,
    Late,
    Stray,
    Lf,
    Babble
};

std::optional<Fault> parseFault(const std::string &s)
{
    static const std::map<std::string, Fault> names = {
        {"none", Fault::None},         {"silent", Fault::Silent},
        {"question", Fault::Question}, {"short", Fault::Short},
        {"nonumber", Fault::NoNumber}, {"late", Fault::Late},
        {"stray", Fault::Stray},       {"lf", Fault::Lf},
        {"babble", Fault::Babble}};
    auto it = names.find(s);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

struct Module
{
    double low, high; // drift range
    speed_t speed;
    std::optional<double> fixed;
    Fault fault = Fault::None;
    double phase;
};

// Keys: '1', '2', '3', '5', '6' and 'c' for the calibration module.
std::map<char, Module> g_modules = {
    {'1', {15, 25, B19200, std::nullopt, Fault::None, 0.0}},
    {'2', {15, 25, B19200, std::nullopt, Fault::None, 1.3}},
    {'3', {15, 25, B19200, std::nullopt, Fault::None, 2.6}},
    {'5', {0, 2000, B19200, std::nullopt, Fault::None, 0.4}},
    {'6', {2500, 2700, B19200, std::nullopt, Fault::None, 0.9}},
    {'c', {2550, 2650, B9600, std::nullopt, Fault::None, 1.7}},
};

std::mt19937 g_rng(12345);
const Clock::time_point g_start = Clock::now();

double currentValue(const Module &m)
{
    if (m.fixed)
        return *m.fixed;
    const double t = std::chrono::duration<double>(Clock::now() - g_start).count();
    const double mid = (m.low + m.high) / 2, half = (m.high - m.low) / 2;
    std::uniform_real_distribution<double> noise(-0.03, 0.03);
    double v = mid + half * (0.9 * std::sin(t / 90.0 + m.phase) + noise(g_rng));
    return std::clamp(v, m.low, m.high);
}

// "+00072.10": a sign and eight characters, zero padded.
std::string formatValue(double v)
{
    const char sign = v < 0 ? '-' : '+';
    double a = std::fabs(v);
    char buf[32];
    for (int decimals = 2; decimals >= 0; --decimals) {
        std::snprintf(buf, sizeof buf, "%0*.*f", 8, decimals, a);
        if (std::strlen(buf) <= 8)
            return std::string(1, sign) + buf;
    }
    return std::string(1, sign) + "99999999";
}

struct Pty
{
    int master = -1;
    int slave = -1; // held open so the pair survives the program closing its end
    std::string slaveName;
};

Pty g_pty;
std::string g_link;
bool g_plugged = false;
int g_turnaroundMs = 3;
std::string g_command;                                   // bytes of the command being received
std::deque<std::pair<Clock::time_point, char>> g_outbox; // paced output
std::optional<char> g_babbler;                           // module now babbling

bool openPty()
{
    Pty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
        std::perror("modsim: pty");
        return false;
    }
    const char *name = ptsname(p.master);
    if (!name) {
        std::perror("modsim: ptsname");
        return false;
    }
    p.slaveName = name;
    p.slave = ::open(name, O_RDWR | O_NOCTTY);
    if (p.slave < 0) {
        std::perror("modsim: slave");
        return false;
    }
    termios t{};
    tcgetattr(p.slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcsetattr(p.slave, TCSANOW, &t);

    struct stat st
    {
    };
    if (lstat(g_link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "modsim: %s exists and is not a symlink\n", g_link.c_str());
            return false;
        }
        ::unlink(g_link.c_str());
    }
    if (::symlink(p.slaveName.c_str(), g_link.c_str()) != 0) {
        std::perror("modsim: symlink");
        return false;
    }
    g_pty = p;
    g_plugged = true;
    return true;
}

void closePty()
{
    if (!g_plugged)
        return;
    ::unlink(g_link.c_str());
    ::close(g_pty.master);
    ::close(g_pty.slave);
    g_pty = {};
    g_plugged = false;
    g_outbox.clear();
    g_command.clear();
    g_babbler.reset();
}

speed_t lineSpeed()
{
    termios t{};
    if (tcgetattr(g_pty.slave, &t) != 0)
        return B0;
    return cfgetospeed(&t);
}

std::chrono::microseconds byteTime(speed_t s)
{
    const int baud = s == B9600 ? 9600 : s == B19200 ? 19200 : s == B38400 ? 38400 : 9600;
    return std::chrono::microseconds(10'000'000 / baud); // start, 8 data, stop
}

void queueBytes(const std::string &bytes, Clock::time_point start, speed_t speed)
{
    Clock::time_point t = std::max(start, g_outbox.empty() ? start : g_outbox.back().first);
    for (char c : bytes) {
        t += byteTime(speed);
        g_outbox.emplace_back(t, c);
    }
}

void answer(char address)
{
    const speed_t speed = lineSpeed();
    char key = address;
    if (address == '1' && speed == B9600)
        key = 'c';
    auto it = g_modules.find(key);
    if (it == g_modules.end() || it->second.speed != speed)
        return; // no module at this address hears this line speed
    Module &m = it->second;
    std::string reply = "*" + formatValue(currentValue(m)) + "\r";
    auto start = Clock::now() + std::chrono::milliseconds(g_turnaroundMs);
    switch (m.fault) {
    case Fault::None:
        break;
    case Fault::Silent:
        return;
    case Fault::Question:
        reply = std::string("?") + address + "\r";
        break;
    case Fault::Short:
        reply = "*+\r";
        break;
    case Fault::NoNumber:
        reply = "*+00A7x.1Z\r";
        break;
    case Fault::Late:
        start = Clock::now() + std::chrono::milliseconds(LateReplyMs);
        break;
    case Fault::Stray:
        reply = "#x~" + reply;
        break;
    case Fault::Lf:
        reply += "\n";
        break;
    case Fault::Babble:
        g_babbler = key;
        return;
    }
    queueBytes(reply, start, speed);
}

void onLineBytes(const char *data, ssize_t n)
{
    for (ssize_t i = 0; i < n; ++i) {
        const char c = static_cast<char>(data[i] & 0x7F);
        if (c == '$') {
            g_command = "$";
        } else if (!g_command.empty()) {
            g_command += c;
            if (c == '\r') {
                if (g_command.size() == 5 && g_command.compare(2, 3, "RD\r") == 0)
                    answer(g_command[1]);
                g_command.clear();
            } else if (g_command.size() > 16) {
                g_command.clear();
            }
        }
    }
}

std::string handleCommand(const std::string &line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    auto moduleArg = [&](std::string &err) -> Module * {
        std::string a;
        in >> a;
        if (a.size() != 1 || !g_modules.count(a[0])) {
            err = "unknown address '" + a + "'";
            return nullptr;
        }
        return &g_modules[a[0]];
    };
    std::string err;
    if (verb == "value") {
        Module *m = moduleArg(err);
        if (!m)
            return "error: " + err;
        std::string num;
        in >> num;
        char *end = nullptr;
        const double v = std::strtod(num.c_str(), &end);
        if (num.empty() || *end != '\0' || !std::isfinite(v))
            return "error: not a number '" + num + "'";
        m->fixed = v;
        return "ok";
    }
    if (verb == "drift") {
        Module *m = moduleArg(err);
        if (!m)
            return "error: " + err;
        m->fixed.reset();
        return "ok";
    }
    if (verb == "fault") {
        Module *m = moduleArg(err);
        if (!m)
            return "error: " + err;
        std::string mode;
        in >> mode;
        const auto f = parseFault(mode);
        if (!f)
            return "error: unknown fault '" + mode + "'";
        m->fault = *f;
        if (*f != Fault::Babble) {
            for (auto &[key, mod] : g_modules)
                if (&mod == m && g_babbler == key)
                    g_babbler.reset();
        }
        return "ok";
    }
    if (verb == "unplug") {
        if (!g_plugged)
            return "error: not plugged";
        closePty();
        return "ok";
    }
    if (verb == "replug") {
        if (g_plugged)
            return "error: already plugged";
        return openPty() ? "ok" : "error: could not create the pty";
    }
    return "error: unknown command '" + verb + "'";
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--link" && i + 1 < argc) {
            g_link = argv[++i];
        } else if (a == "--turnaround-ms" && i + 1 < argc) {
            g_turnaroundMs = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: modsim --link PATH [--turnaround-ms N]\n");
            return 2;
        }
    }
    if (g_link.empty()) {
        std::fprintf(stderr, "usage: modsim --link PATH [--turnaround-ms N]\n");
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    if (!openPty())
        return 1;
    std::printf("ready %s\n", g_link.c_str());
    std::fflush(stdout);

    std::string stdinBuf;
    bool stdinOpen = true;
    std::uniform_int_distribution<int> babbleByte(0, 255);
    Clock::time_point nextBabble = Clock::now();

    while (!g_stop && stdinOpen) {
        const auto now = Clock::now();
        // Send what is due.
        while (g_plugged && !g_outbox.empty() && g_outbox.front().first <= now) {
            const char c = g_outbox.front().second;
            if (::write(g_pty.master, &c, 1) != 1 && errno != EAGAIN)
                break;
            g_outbox.pop_front();
        }
        if (g_plugged && g_babbler) {
            const speed_t s = lineSpeed();
            while (nextBabble <= now) {
                const char c = static_cast<char>(babbleByte(g_rng));
                (void)!::write(g_pty.master, &c, 1);
                nextBabble += byteTime(s);
            }
        } else {
            nextBabble = now;
        }

        int timeoutMs = 50;
        if (!g_outbox.empty()) {
            auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(g_outbox.front().first - now);
            timeoutMs = std::max<long>(0, std::min<long>(timeoutMs, wait.count()));
        }
        if (g_babbler)
            timeoutMs = std::min(timeoutMs, 1);

        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_plugged ? g_pty.master : -1, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            char buf[256];
            const ssize_t n = ::read(g_pty.master, buf, sizeof buf);
            if (n > 0)
                onLineBytes(buf, n);
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
            } else {
                stdinBuf.append(buf, static_cast<size_t>(n));
                size_t pos;
                while ((pos = stdinBuf.find('\n')) != std::string::npos) {
                    std::string line = stdinBuf.substr(0, pos);
                    stdinBuf.erase(0, pos + 1);
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    if (line.find_first_not_of(" \t") == std::string::npos)
                        continue;
                    std::printf("%s\n", handleCommand(line).c_str());
                    std::fflush(stdout);
                }
            }
        }
    }
    closePty();
    return 0;
}
