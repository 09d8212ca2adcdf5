// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

class Modsim;

// The device as the "unplug" and "replug" commands see it.
class PlugSwitch
{
public:
    virtual ~PlugSwitch() = default;
    virtual bool plugged() const = 0;
    virtual void unplug() = 0;
    // False when the pty could not be made again.
    virtual bool replug() = 0;
    // As replug(), at another path: the same adapter under a new name. The
    // device stays at that path from then on.
    virtual bool replugAs(const std::string &path) = 0;
};

// Runs one line of standard input against the simulator and the device and
// returns the answer: "ok" or "error: " and the reason.
//   value ADDR NUMBER | drift ADDR | fault ADDR MODE | stuck ADDR | clear ADDR | unplug |
//   replug | replug-as PATH
std::string runCommand(std::string_view line, Modsim &sim, PlugSwitch &device);

// Cuts standard input into command lines: a carriage return before the line
// feed goes, blank lines are skipped.
class LineSplitter
{
public:
    void append(std::string_view bytes) { m_buffer += bytes; }
    std::optional<std::string> next();

private:
    std::string m_buffer;
};
