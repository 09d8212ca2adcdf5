// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "electrodelimits.h"
#include "core/durableappend.h"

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

    // The chain: the previous record's hash, and this record's own (SHA-256
    // of the line up to the hash, in hex). Set by the append.
    QByteArray previousHash;
    QByteArray hash;

    QDateTime due() const { return time.addSecs(qint64{intervalHours} * 3600); }
};

// The first record's previous hash.
QByteArray genesisHash();

// One record as one line of the history file (without the line end), with
// previousHash in it and its hash computed; record.hash is set.
QByteArray recordLine(CalibrationRecord &record);
// A line read back; nothing when it is no record.
std::optional<CalibrationRecord> parseRecordLine(const QByteArray &line);

// What a look at the chain found.
struct ChainCheck
{
    enum class State
    {
        Intact,     // every record as it was written (an empty or missing file too)
        Torn,       // intact, but the last line was cut off as it was written
        Broken,     // a record edited, removed or put out of order
        Unreadable, // the file cannot be read
    };
    State state = State::Intact;
    int records = 0;        // whole records that chain
    int brokenRecord = 0;   // Broken: the first record (1-based line) that does not
    QString reason;         // Broken, Torn, Unreadable: in words
    qint64 intactBytes = 0; // where the chain's intact part ends
    QByteArray lastHash;    // the last intact record's hash (the genesis hash when none)
    bool missing = false;   // no file at all
};

// Checks every record's hash and its link to the one before.
ChainCheck verifyChain(const QByteArray &bytes);
// The report --verify-history prints.
QString chainReport(const ChainCheck &check, const QString &fileName);

// The calibration history file: one record a line, each appended whole and
// synced, each holding the hash of the one before, so an edit, a removal or
// a reordering shows.
class CalibrationHistory
{
public:
    explicit CalibrationHistory(QString fileName);
    // $XDG_DATA_HOME/qev/calibration-history.jsonl (~/.local/share when unset).
    static QString defaultFileName();
    QString fileName() const { return m_fileName; }

    ChainCheck verify() const;
    // Every record that parses, in file order, and the chain's state.
    struct Contents
    {
        QList<CalibrationRecord> records;
        ChainCheck check;
    };
    Contents load() const;
    // The chain's state with the last record, and the last of an electrode,
    // read from the end: what start-up needs, without parsing every record.
    struct Latest
    {
        ChainCheck check;
        std::optional<CalibrationRecord> last;
        std::optional<CalibrationRecord> lastOfElectrode;
    };
    Latest latest(const QString &electrode) const;
    // Appends the record, chained to the last whole record; a torn last line
    // (the program killed while it wrote) is cut off first. Why not, when the
    // record is not on the disk; the file is then as it was.
    std::optional<QString> append(CalibrationRecord &record);
    // What the last append cut off, for the operator: empty if nothing.
    QByteArray lastCutTail() const { return m_cutTail; }

private:
    bool ensureOpen(QString *reason);

    QString m_fileName;
    DurableAppend m_file;
    // The chain's end as this process left it, so that an append need not
    // read the whole file; read afresh when the file is not that size.
    QByteArray m_lastHash;
    qint64 m_knownSize = -1;
    QByteArray m_cutTail;
};

namespace HistoryTexts {
QString appendFailed(const QString &reason);
extern const QString AsFoundNoSlope;
// slopePercent of the ideal slope, electrodeOffsetMv at the electrode.
QString failsLimitsNeedsNote(double slopePercent, double electrodeOffsetMv);
} // namespace HistoryTexts
