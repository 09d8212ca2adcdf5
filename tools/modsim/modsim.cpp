// SPDX-License-Identifier: GPL-3.0-or-later
#include "modsim.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A babbler that fell this far behind (the process was stopped, say) starts
// afresh instead of flooding the line with everything it missed.
constexpr size_t MaxBabbleBurst = 256;

} // namespace

std::optional<Fault> parseFault(std::string_view name)
{
    static const std::map<std::string_view, Fault> names = {
        {"none", Fault::None},         {"silent", Fault::Silent},
        {"question", Fault::Question}, {"short", Fault::Short},
        {"nonumber", Fault::NoNumber}, {"late", Fault::Late},
        {"stray", Fault::Stray},       {"lf", Fault::Lf},
        {"babble", Fault::Babble}};
    const auto it = names.find(name);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

std::chrono::microseconds byteTime(int baud)
{
    return std::chrono::microseconds(10'000'000 / (baud > 0 ? baud : 9600));
}

std::string formatValue(double value)
{
    const char sign = value < 0 ? '-' : '+';
    const double a = std::fabs(value);
    // std::to_chars writes a period whatever the process's locale; the
    // simulator also runs inside test processes, which take the operator's.
    char buf[400];
    for (int decimals = 2; decimals >= 0; --decimals) {
        const auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
        const auto digits = static_cast<size_t>(end - buf);
        if (ec == std::errc() && digits <= 8)
            return sign + std::string(8 - digits, '0') + std::string(buf, digits);
    }
    return std::string(1, sign) + "99999999";
}

Modsim::Modsim(std::chrono::milliseconds turnaround, ModsimClock::time_point start)
    : m_turnaround(turnaround),
      // The drift ranges stay on every scale the main window starts with, so
      // each instrument is seen to move: the thermistors (degrees C) inside
      // the trend's temperature axis and their bars; the flow (Hz) low on the
      // L/min bar and slow enough that the total stays inside its bar for
      // the first two minutes.
      m_start(start), m_modules{
                          {'1', {9, 14, 19200, 0.0}},      {'2', {8, 13, 19200, 1.3}},
                          {'3', {10, 14.5, 19200, 2.6}},   {'5', {30, 110, 19200, 0.4}},
                          {'6', {2500, 2700, 19200, 0.9}}, {'c', {2550, 2650, 9600, 1.7}},
                      }
{
}

bool Modsim::knownAddress(char address) const
{
    const std::lock_guard lock(m_mutex);
    return m_modules.count(address) != 0;
}

double Modsim::currentValue(Module &m, ModsimClock::time_point now)
{
    if (m.stuck && m.lastGiven)
        return *m.lastGiven;
    if (m.fixed) {
        m.lastGiven = m.fixed;
        return *m.fixed;
    }
    const double t = std::chrono::duration<double>(now - m_start).count();
    const double mid = (m.low + m.high) / 2, half = (m.high - m.low) / 2;
    std::uniform_real_distribution<double> noise(-0.03, 0.03);
    const double v = mid + half * (0.9 * std::sin(t / 90.0 + m.phase) + noise(m_rng));
    m.lastGiven = std::clamp(v, m.low, m.high);
    return *m.lastGiven;
}

std::vector<TimedByte> Modsim::hear(std::string_view bytes, int baud, ModsimClock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    std::vector<TimedByte> out;
    for (const char byte : bytes) {
        const char c = static_cast<char>(byte & 0x7F);
        if (c == '$') {
            m_command = "$";
        } else if (!m_command.empty()) {
            m_command += c;
            if (c == '\r') {
                if (m_command.size() == 5 && m_command.compare(2, 3, "RD\r") == 0)
                    answer(m_command[1], baud, now, out);
                m_command.clear();
            } else if (m_command.size() > 16) {
                m_command.clear();
            }
        }
    }
    return out;
}

void Modsim::answer(char address, int baud, ModsimClock::time_point now,
                    std::vector<TimedByte> &out)
{
    // Address 1 at 9600 baud is the calibration module; the thermistor there
    // only hears 19200.
    const char key = address == '1' && baud == 9600 ? 'c' : address;
    const auto it = m_modules.find(key);
    if (it == m_modules.end() || it->second.baud != baud)
        return;
    Module &m = it->second;
    std::string reply = "*" + formatValue(currentValue(m, now)) + "\r";
    auto start = now + m_turnaround;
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
        start = now + LateReply;
        break;
    case Fault::Stray:
        reply = "#x~" + reply;
        break;
    case Fault::Lf:
        reply += "\n";
        break;
    case Fault::Babble:
        if (!m_babbler)
            m_nextBabble = now;
        m_babbler = key;
        return;
    }
    // One line: a reply never overlaps the one queued before it.
    auto t = std::max(start, m_lineFreeAt);
    for (const char c : reply) {
        t += byteTime(baud);
        out.push_back({t, c});
    }
    m_lineFreeAt = t;
}

std::string Modsim::babble(int baud, ModsimClock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    std::string bytes;
    if (!m_babbler)
        return bytes;
    std::uniform_int_distribution<int> byteValue(0, 255);
    while (m_nextBabble <= now) {
        if (bytes.size() == MaxBabbleBurst) {
            m_nextBabble = now;
            break;
        }
        bytes += static_cast<char>(byteValue(m_rng));
        m_nextBabble += byteTime(baud);
    }
    return bytes;
}

std::optional<ModsimClock::time_point> Modsim::nextBabble() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_babbler)
        return std::nullopt;
    return m_nextBabble;
}

template <typename Change> bool Modsim::changeModule(char address, Change change)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_modules.find(address);
    if (it == m_modules.end())
        return false;
    change(it->second);
    return true;
}

bool Modsim::setValue(char address, double value)
{
    return changeModule(address, [&](Module &m) {
        m.fixed = value;
        m.stuck = false;
    });
}

bool Modsim::setDrift(char address)
{
    return changeModule(address, [](Module &m) {
        m.fixed.reset();
        m.stuck = false;
    });
}

bool Modsim::setStuck(char address)
{
    return changeModule(address, [](Module &m) { m.stuck = true; });
}

bool Modsim::clear(char address)
{
    return setFault(address, Fault::None);
}

bool Modsim::setFault(char address, Fault fault)
{
    return changeModule(address, [&](Module &m) {
        m.fault = fault;
        if (fault == Fault::None)
            m.stuck = false;
        // The lock is held here, so the babbler can be let go with the fault.
        if (fault != Fault::Babble && m_babbler == address)
            m_babbler.reset();
    });
}

void Modsim::lineLost()
{
    const std::lock_guard lock(m_mutex);
    m_command.clear();
    m_babbler.reset();
    m_lineFreeAt = {};
}
