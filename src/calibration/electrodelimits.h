// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>
#include <optional>

class Settings;

// How a calibration's electrode compares with the operator's limits.
enum class Verdict
{
    Pass,
    Warn, // usable; the electrode is wearing
    Fail, // replace or clean the electrode; applied only with a note
};

QString verdictText(Verdict verdict); // "pass", "warn", "fail"
std::optional<Verdict> verdictFromText(const QString &text);

// The acceptance ranges of a calibration, as a bench meter's electrode check
// has them. Offsets are the electrode's own millivolts (the module's offset
// divided by the built-in slope), slopes percent of the ideal one.
struct ElectrodeLimits
{
    double offsetWarnMv = 30;        // beyond +-this: warn
    double offsetFailMv = 60;        // beyond +-this: fail
    double slopeLowPercent = 90;     // slopeLow to slopeHigh: pass
    double slopeHighPercent = 105;   // above: fail
    double slopeWarnLowPercent = 85; // slopeWarnLow to below slopeLow: warn; below: fail
    double deltaSlopePercent = 3;    // change from the previous calibration worth a warning
    double deltaOffsetMv = 15;       // the same for the offset, at the electrode

    // The limits the settings hold. A value that is no number, or limits
    // that contradict each other (a warning beyond the failure), give the
    // defaults, and problem says which.
    static ElectrodeLimits load(const Settings &settings, QString *problem = nullptr);
    // Why these limits cannot be used; nothing when they can.
    std::optional<QString> problem() const;
};

// The slope in percent and the offset in millivolts at the module and at
// the electrode, of a calibration's coefficients, and how they compare.
struct ElectrodeCheck
{
    double slopePercent;
    double offsetMv;          // at the module, as the calibration window shows it
    double electrodeOffsetMv; // at the electrode
    Verdict slope;
    Verdict offset;
    Verdict overall() const;
};

// Judged as shown, to a tenth: a slope shown as 90.0 % passes, 89.9 % warns.
ElectrodeCheck checkElectrode(double offset, double slope, const ElectrodeLimits &limits);
Verdict judgeSlope(double slopePercent, const ElectrodeLimits &limits);
Verdict judgeOffset(double electrodeOffsetMv, const ElectrodeLimits &limits);

// How long a calibration holds.
inline constexpr std::chrono::hours ShortestCalibrationInterval{1};
inline constexpr std::chrono::hours LongestCalibrationInterval{90 * 24};
inline constexpr std::chrono::hours DefaultCalibrationInterval{7 * 24};

// The interval kept for an electrode, else the default one the settings
// hold, else 7 days; a kept value outside 1 hour to 90 days is not used.
std::chrono::hours calibrationIntervalFor(const Settings &settings, const QString &serialNumber);
// False with the reason when the interval is outside 1 hour to 90 days.
std::optional<QString> storeCalibrationInterval(Settings &settings, const QString &serialNumber,
                                                std::chrono::hours interval);
