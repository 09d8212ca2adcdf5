// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "electrodelimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One buffer point of a calibration, as it was taken.
struct HistoryPoint
{
    QString buffer;            // "4.01", "7.00", "10.01" or "own"
    double labelPh = 0;        // the buffer's label, or the operator's own pH
    double ph = 0;             // the buffer's pH at its temperature
    double millivolts = 0;     // the mean of the settled reads, at the module
    double celsius = 0;        // the temperature the pH is taken at
    QString temperatureSource; // "temperature field", "thermistor 1" ...
    double spanMv = 0;         // how far the reads the mean is taken from spread
};

// How far the electrode had drifted before it was calibrated: a buffer read
// with the coefficients then in use.
struct AsFoundCheck
{
    QString buffer;
    double bufferPh = 0; // at its temperature
    double millivolts = 0;
    double celsius = 0;
    double readPh = 0;  // what the old coefficients made of the millivolts
    double errorPh = 0; // readPh - bufferPh
};

// The interval the electrode's as-found errors suggested at a Save, and
// whether the operator took it (the record's interval is then that one).
struct IntervalAdvice
{
    int suggestedHours = 0;
    bool taken = false;
    QString why;
};

// One Save of the calibration window.
struct CalibrationRecord
{
    QDateTime time; // UTC
    QString station;
    QString user;                       // the login name
    QString electrode;                  // the serial number field
    double oldOffset = 0, oldSlope = 0; // what the settings held before
    double newOffset = 0, newSlope = 0;
    QString calDate;          // the date field, yyyy-MM-dd
    bool fromBuffers = false; // else typed
    QList<HistoryPoint> points;
    // The fit of the buffer points, for a calibration from buffers.
    std::optional<double> fitSlopePercent, fitOffsetMv, worstResidualPh;
    // The saved coefficients against the limits in force.
    double slopePercent = 0, offsetMv = 0, electrodeOffsetMv = 0;
    Verdict verdict = Verdict::Pass;
    ElectrodeLimits limits;
    std::optional<AsFoundCheck> asFound;
    QString note;
    int intervalHours = 168;
    // Absent in records of before there were suggestions, and when none was made.
    std::optional<IntervalAdvice> intervalAdvice;

    // The chain: the previous record's hash, and this record's own (SHA-256
    // of the line up to the hash, in hex), with the HMAC of the same bytes
    // when the station has a key (empty when not). Set by the append.
    QByteArray previousHash;
    QByteArray hash;
    QByteArray hmac;

    QDateTime due() const { return time.addSecs(qint64{intervalHours} * 3600); }
};
