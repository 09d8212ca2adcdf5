// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibrationrecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// How far a projection of an electrode's wear can be trusted: from how
// closely its calibrations follow a straight line (|r|), one step lower on
// only three calibrations, which fall on some line by chance too often.
enum class LifeConfidence
{
    None,       // |r| below 0.5: the calibrations follow no line
    Poor,       // 0.5 to 0.7
    Reasonable, // 0.7 to 0.85
    Good,       // from 0.85
};
QString confidenceText(LifeConfidence confidence); // "none", "poor", "reasonable", "good"
LifeConfidence lifeConfidence(double r, int points);

// Fewer calibrations, or a shorter span, make no projection.
inline constexpr int LifeMinimumCalibrations = 3;
inline constexpr std::chrono::hours LifeMinimumSpan{7 * 24};

// A least-squares line of one figure of the calibrations against time, and
// when it reaches the limits. The dates are set only for a line with some
// confidence and a line that moves towards the limit.
struct LifeLine
{
    double perDay = 0;  // the line's change a day (percent or mV)
    double atFirst = 0; // the line's value at the electrode's first calibration
    double r = 0;       // correlation coefficient; 0 when the figure never changed
    LifeConfidence confidence = LifeConfidence::None;
    std::optional<QDateTime> warnAt, failAt; // UTC
};

// The wear of one electrode (serial number) from its calibrations: the slope
// in percent and the offset in mV at the electrode, each against time.
struct ElectrodeLife
{
    QString electrode;
    int calibrations = 0;
    QDateTime first, last; // UTC
    LifeLine slope;
    LifeLine offset;

    // What a projection rests on: "from 5 calibrations over 6 weeks, r = 0.93".
    QString basis(const LifeLine &line) const;
    // The earlier of the two lines' warning dates, for a dashboard.
    std::optional<QDateTime> firstWarning() const;
};

// One electrode's projection against the limits given (those in force);
// nothing with fewer than three calibrations of it or a span under a week.
// records: the history in any order; other electrodes' records are left out.
std::optional<ElectrodeLife> projectElectrodeLife(const QList<CalibrationRecord> &records,
                                                  const QString &electrode,
                                                  const ElectrodeLimits &limits);
// Every electrode's, in one pass over the history.
QHash<QString, ElectrodeLife> projectElectrodeLives(const QList<CalibrationRecord> &records,
                                                    const ElectrodeLimits &limits);

// The projection as the history window and the certificate say it:
// "projected to reach the slope warning limit around 2027-03-01, confidence
// good (from 5 calibrations over 6 weeks, r = 0.93)", one sentence a line.
QStringList lifeSentences(const ElectrodeLife &life);
