// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using ModsimClock = std::chrono::steady_clock;

// What a module does wrong when it is read.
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

std::optional<Fault> parseFault(std::string_view name);

// One byte of a reply and the moment its stop bit leaves the line.
struct TimedByte
{
    ModsimClock::time_point due;
    char byte;

    bool operator==(const TimedByte &) const = default;
};

// Time one byte takes on the line at baud (start, eight data and stop bits).
std::chrono::microseconds byteTime(int baud);

// "+00072.10": a sign and eight characters, zero padded.
std::string formatValue(double value);

// The instrument package without a line: the module table and the byte
// protocol. The program's bytes go in with the line speed they were sent at;
// the reply bytes come out with the time each is due. Every member locks, so
// the stdin command thread and the reply thread can share one instance.
class Modsim
{
public:
    // A late reply comes well after the program's 35 ms reply wait, with room
    // for a loaded machine, and before the next one-second poll.
    static constexpr std::chrono::milliseconds LateReply{150};

    explicit Modsim(std::chrono::milliseconds turnaround,
                    ModsimClock::time_point start = ModsimClock::now());

    // Addresses: '1', '2', '3', '5', '6' and 'c' for the calibration module.
    bool knownAddress(char address) const;

    std::vector<TimedByte> hear(std::string_view bytes, int baud, ModsimClock::time_point now);

    // Noise from a babbling module: the bytes due on the line by now since the
    // last call. Empty while no module babbles.
    std::string babble(int baud, ModsimClock::time_point now);
    // When the next babble byte is due; nothing while no module babbles.
    std::optional<ModsimClock::time_point> nextBabble() const;

    // Each returns false for an unknown address and changes nothing then.
    bool setValue(char address, double value);
    bool setDrift(char address);
    // A fault of "none" also ends a stuck value.
    bool setFault(char address, Fault fault);
    // Stuck: the module gives the value it last gave, over and over, as a
    // dead electrode or a broken cable does; a fixed value, drifting, a fault
    // of "none" or clear() end it.
    bool setStuck(char address);
    // Back to a sound module: no fault, not stuck (its value fixed or
    // drifting as it was set).
    bool clear(char address);

    // The line went away: a half-received command and the babble go with it.
    void lineLost();

private:
    struct Module
    {
        double low, high; // drift range
        int baud;
        double phase;
        std::optional<double> fixed = std::nullopt;
        Fault fault = Fault::None;
        bool stuck = false;
        std::optional<double> lastGiven = std::nullopt;
    };

    template <typename Change> bool changeModule(char address, Change change);
    void answer(char address, int baud, ModsimClock::time_point now, std::vector<TimedByte> &out);
    double currentValue(Module &m, ModsimClock::time_point now);

    mutable std::mutex m_mutex;
    const std::chrono::milliseconds m_turnaround;
    const ModsimClock::time_point m_start;
    std::map<char, Module> m_modules;
    std::mt19937 m_rng{12345};
    std::string m_command;                // bytes of the command being received
    ModsimClock::time_point m_lineFreeAt; // end of the last reply queued
    std::optional<char> m_babbler;        // module now babbling
    ModsimClock::time_point m_nextBabble;
};
