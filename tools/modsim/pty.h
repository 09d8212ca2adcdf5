// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

// Owns one file descriptor; closes it when it goes.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// A pseudo-terminal pair with a symlink to its slave. Everything it opened or
// created goes when it does, including on the way out of a failed open.
class Pty
{
public:
    // Opens a pair in raw mode at 19200 baud and links linkPath to the slave.
    // A file at linkPath that is not a symlink is left alone and fails the
    // open. On failure, says why on standard error and returns null.
    static std::unique_ptr<Pty> open(const std::string &linkPath);
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // Non-blocking; the simulator's end.
    int master() const { return m_master.get(); }
    // The line speed the program last set on its end, in baud (0 if unknown).
    int lineBaud() const;
    const std::string &slaveName() const { return m_slaveName; }

private:
    Pty() = default;

    UniqueFd m_master;
    UniqueFd m_slave; // held open so the pair survives the program closing its end
    std::string m_slaveName;
    std::string m_link; // set once the link exists
};
