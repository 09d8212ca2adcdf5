// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibrationrecord.h"
#include "core/durableappend.h"
#include "historychain.h"
#include "historyjson.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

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

    ChainCheck verify(const ChainWitness &witness = {}) const;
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
    // The as-found errors (pH) of the electrode's last records that have one,
    // at most count, oldest first; read from the end.
    QList<double> lastAsFoundErrors(const QString &electrode, int count) const;
    // Appends the record, chained to the last whole record, with its HMAC when
    // a key is given; a torn last line (the program killed while it wrote) is
    // cut off first. Why not, when the record is not on the disk; the file is
    // then as it was.
    std::optional<QString> append(CalibrationRecord &record, QByteArrayView key = {});
    // Takes the record the last append wrote back off the file, for a save
    // whose other half failed after it. Why not, when it stays.
    std::optional<QString> takeBackLast();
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
    // Where the last append's record starts and the hash it was chained to;
    // -1 when there is none to take back.
    qint64 m_lastStart = -1;
    QByteArray m_hashBeforeLast;
};

namespace HistoryTexts {
QString appendFailed(const QString &reason);
// The settings file could not take the calibration: nothing was recorded.
QString settingsFailed(const QString &reason);
// The settings file could not be put in place after the record was written:
// the record was taken back (or, in taken, why it could not be).
QString settingsNotReplaced(const QString &reason, const std::optional<QString> &takeBackFailed);
// The station's key is set but refused: nothing was saved.
QString keyRefused(const QString &reason);
extern const QString AsFoundNoSlope;
// slopePercent of the ideal slope, electrodeOffsetMv at the electrode.
QString failsLimitsNeedsNote(double slopePercent, double electrodeOffsetMv);
} // namespace HistoryTexts
