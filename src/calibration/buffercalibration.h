// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buffers.h"

#include <QString>
#include <array>
#include <deque>
#include <optional>
#include <variant>

struct MeasurementRecord;

// Where the temperature of a buffer point comes from.
enum class BufferTemperature
{
    CalField, // the calibration window's temperature field
    Therm1,
    Therm2,
    Therm3,
};

// A point's temperature in degrees Celsius, or why there is none.
using PointTemperature = std::variant<double, QString>;

// An own buffer's pH lies on the pH scale.
inline constexpr double OwnPhLowest = 0;
inline constexpr double OwnPhHighest = 14;

// A point the operator took: the buffer it was taken in and what was read.
struct TakenPoint
{
    Buffer buffer;
    double labelPh; // the buffer's label, or the operator's own pH
    BufferPoint point;
    // Kept for the calibration's record.
    BufferTemperature source = BufferTemperature::CalField;
    double spanMv = 0; // of the reads the mean was taken from
};

// A buffer's pH at the temperature of a reading, or why there is none: no
// temperature or one below absolute zero, no own pH or one off the pH scale,
// a standard buffer outside its table.
std::variant<QString, double> bufferPhFor(Buffer buffer, std::optional<double> ownPh,
                                          const PointTemperature &temperature);

// The points of a buffer calibration and the calibration reads they are
// taken from. A point is the mean of the last reads, and only once they have
// settled: a probe just moved into a buffer drifts for a while.
class BufferCalibration
{
public:
    static constexpr int Points = 3;
    static constexpr int StableReads = 10;
    // The last reads must span less than this for a stable reading.
    static constexpr double StableSpanMv = 0.5;
    // Points closer than this read the same buffer, or none.
    static constexpr double MinPointDistanceMv = 10;

    // The reads went on: what was read before no longer counts.
    void readsStarted();
    void addRead(double millivolts);
    int readsSinceStart() const { return m_readsSinceStart; }
    // The span of the last StableReads reads; nothing before there are that many.
    std::optional<double> span() const;
    bool stable() const;

    // Why point index (0 to Points - 1) cannot be taken now in the buffer
    // at the temperature; nothing when it can. ownPh is the operator's own
    // buffer's pH, if given.
    std::optional<QString> refusal(int index, Buffer buffer, std::optional<double> ownPh,
                                   const PointTemperature &temperature) const;
    // Takes the point from the last reads; the refusal when it cannot.
    std::optional<QString> take(int index, Buffer buffer, std::optional<double> ownPh,
                                const PointTemperature &temperature,
                                BufferTemperature source = BufferTemperature::CalField);
    // The mean of the last reads, once there are enough of them.
    std::optional<double> lastMean() const;
    void clear(int index);
    void clearAll();
    const std::optional<TakenPoint> &point(int index) const;

    // The calibration from the points taken, or why there is none (a slope
    // of zero or below among the reasons: the pH would read mirrored or not
    // at all). The slope is kept from keptSlope when one point is taken.
    std::variant<QString, BufferFit> fit(double keptSlope) const;

private:
    double mean() const;

    std::deque<double> m_last;
    int m_readsSinceStart = 0;
    std::array<std::optional<TakenPoint>, Points> m_points;
};

// The result as a meter shows it: slope %, offset mV, the residual for three
// points, and a warning line for a value outside a healthy electrode's range.
QString describeFit(const BufferFit &fit);

namespace BufferTexts {
QString tooFewReads(int reads);
QString unstable(double spanMv);
QString sameBuffer(int otherPoint);
QString tooClose(int otherPoint, double distanceMv);
QString outsideTable(double celsius);
extern const QString NoTemperature;
extern const QString BelowAbsoluteZero;
QString thermistorsOff(int thermistor);
extern const QString NoOwnPh;
QString ownPhOffScale(double ph);
extern const QString SlopeNotPositive;
extern const QString NoPoints;
extern const QString NoSlope;
QString settling(int reads);
QString stable(double spanMv);
QString unsettled(double spanMv);
} // namespace BufferTexts
