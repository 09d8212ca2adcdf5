// SPDX-License-Identifier: GPL-3.0-or-later
#include "pty.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

std::unique_ptr<Pty> Pty::open(const std::string &linkPath)
{
    std::unique_ptr<Pty> p(new Pty);
    p->m_master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
    if (!p->m_master.valid() || grantpt(p->master()) != 0 || unlockpt(p->master()) != 0) {
        std::perror("modsim: pty");
        return nullptr;
    }
    const char *name = ptsname(p->master());
    if (!name) {
        std::perror("modsim: ptsname");
        return nullptr;
    }
    p->m_slaveName = name;
    p->m_slave.reset(::open(name, O_RDWR | O_NOCTTY));
    if (!p->m_slave.valid()) {
        std::perror("modsim: slave");
        return nullptr;
    }

    termios t{};
    tcgetattr(p->m_slave.get(), &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcsetattr(p->m_slave.get(), TCSANOW, &t);

    struct stat st
    {
    };
    if (lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "modsim: %s exists and is not a symlink\n", linkPath.c_str());
            return nullptr;
        }
        ::unlink(linkPath.c_str());
    }
    if (::symlink(p->m_slaveName.c_str(), linkPath.c_str()) != 0) {
        std::perror("modsim: symlink");
        return nullptr;
    }
    p->m_link = linkPath;
    return p;
}

Pty::~Pty()
{
    if (!m_link.empty())
        ::unlink(m_link.c_str());
}

int Pty::lineBaud() const
{
    termios t{};
    if (tcgetattr(m_slave.get(), &t) != 0)
        return 0;
    switch (cfgetospeed(&t)) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}
