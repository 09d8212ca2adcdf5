// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include "modsim.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace {

// The next word must name a module; empty optional and err set when not.
std::optional<char> readAddress(std::istringstream &in, const Modsim &sim, std::string &err)
{
    std::string a;
    in >> a;
    if (a.size() != 1 || !sim.knownAddress(a[0])) {
        err = "unknown address '" + a + "'";
        return std::nullopt;
    }
    return a[0];
}

std::optional<double> readNumber(std::istringstream &in, std::string &err)
{
    std::string num;
    in >> num;
    // A period in every locale (strtod would want the process's separator);
    // std::from_chars takes no plus sign of its own.
    const char *first = num.data();
    const char *last = first + num.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (num.empty() || ec != std::errc() || end != last || !std::isfinite(v)) {
        err = "not a number '" + num + "'";
        return std::nullopt;
    }
    return v;
}

std::string moduleCommand(const std::string &verb, std::istringstream &in, Modsim &sim)
{
    std::string err;
    const auto address = readAddress(in, sim, err);
    if (!address)
        return "error: " + err;
    if (verb == "value") {
        const auto v = readNumber(in, err);
        if (!v)
            return "error: " + err;
        sim.setValue(*address, *v);
    } else if (verb == "drift") {
        sim.setDrift(*address);
    } else if (verb == "stuck") {
        sim.setStuck(*address);
    } else if (verb == "clear") {
        sim.clear(*address);
    } else {
        std::string mode;
        in >> mode;
        const auto f = parseFault(mode);
        if (!f)
            return "error: unknown fault '" + mode + "'";
        sim.setFault(*address, *f);
    }
    return "ok";
}

} // namespace

std::string runCommand(std::string_view line, Modsim &sim, PlugSwitch &device)
{
    std::istringstream in{std::string(line)};
    std::string verb;
    in >> verb;
    if (verb == "value" || verb == "drift" || verb == "fault" || verb == "stuck" || verb == "clear")
        return moduleCommand(verb, in, sim);
    if (verb == "unplug") {
        if (!device.plugged())
            return "error: not plugged";
        device.unplug();
        return "ok";
    }
    if (verb == "replug") {
        if (device.plugged())
            return "error: already plugged";
        return device.replug() ? "ok" : "error: could not create the pty";
    }
    if (verb == "replug-as") {
        std::string path;
        in >> path;
        if (path.empty())
            return "error: replug-as needs a PATH";
        if (device.plugged())
            return "error: already plugged";
        return device.replugAs(path) ? "ok" : "error: could not create the pty at " + path;
    }
    return "error: unknown command '" + verb + "'";
}

std::optional<std::string> LineSplitter::next()
{
    for (;;) {
        const size_t pos = m_buffer.find('\n');
        if (pos == std::string::npos)
            return std::nullopt;
        std::string line = m_buffer.substr(0, pos);
        m_buffer.erase(0, pos + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos)
            return line;
    }
}
