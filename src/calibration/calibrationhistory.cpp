// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationhistory.h"

#include "measure/textforms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace HistoryLine;

CalibrationHistory::CalibrationHistory(QString fileName) : m_fileName(std::move(fileName)) {}

QString CalibrationHistory::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/calibration-history.jsonl");
}

namespace {

// The whole file into bytes, and what its chain holds: unreadable with the
// system's reason, intact and missing when there is no file.
ChainCheck readAndCheck(const QString &fileName, QByteArray &bytes,
                        const ChainWitness &witness = {})
{
    ChainCheck c;
    QFile f(fileName);
    if (!f.exists()) {
        c.missing = true;
        c.lastHash = genesisHash();
        return c;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        c.state = ChainCheck::State::Unreadable;
        c.reason = f.errorString();
        return c;
    }
    bytes = f.readAll();
    ChainCheck checked = verifyChain(bytes, witness);
    // A history that was emptied must not pass for one that was never written to.
    checked.empty = bytes.isEmpty();
    return checked;
}

} // namespace

ChainCheck CalibrationHistory::verify(const ChainWitness &witness) const
{
    QByteArray bytes;
    return readAndCheck(m_fileName, bytes, witness);
}

CalibrationHistory::Contents CalibrationHistory::load() const
{
    Contents c;
    QByteArray bytes;
    c.check = readAndCheck(m_fileName, bytes);
    // Every record that can be read is shown, also beyond a break: the
    // break is told beside them.
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break;
        if (std::optional<CalibrationRecord> r = parseRecordLine(bytes.mid(at, end - at)))
            c.records.append(std::move(*r));
        at = end + 1;
    }
    return c;
}

CalibrationHistory::Latest CalibrationHistory::latest(const QString &electrode) const
{
    Latest l;
    QByteArray bytes;
    l.check = readAndCheck(m_fileName, bytes);
    // Whole lines only, from the last line end backwards.
    qsizetype end = bytes.lastIndexOf('\n');
    while (end > 0 && !(l.last && l.lastOfElectrode)) {
        const qsizetype start = bytes.lastIndexOf('\n', end - 1) + 1;
        if (std::optional<CalibrationRecord> r = parseRecordLine(bytes.mid(start, end - start))) {
            if (!l.last)
                l.last = r;
            if (r->electrode == electrode)
                l.lastOfElectrode = std::move(r);
        }
        end = start - 1;
    }
    return l;
}

QList<double> CalibrationHistory::lastAsFoundErrors(const QString &electrode, int count) const
{
    QList<double> errors;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return errors;
    const QByteArray bytes = f.readAll();
    qsizetype end = bytes.lastIndexOf('\n');
    while (end > 0 && errors.size() < count) {
        const qsizetype start = bytes.lastIndexOf('\n', end - 1) + 1;
        if (std::optional<CalibrationRecord> r = parseRecordLine(bytes.mid(start, end - start)))
            if (r->electrode == electrode && r->asFound)
                errors.prepend(r->asFound->errorPh);
        end = start - 1;
    }
    return errors;
}

bool CalibrationHistory::ensureOpen(QString *reason)
{
    if (m_file.isOpen())
        return true;
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        *reason = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    m_knownSize = -1;
    return m_file.open(m_fileName, DurableAppend::Mode::Append, reason);
}

std::optional<QString> CalibrationHistory::append(CalibrationRecord &record, QByteArrayView key)
{
    QString reason;
    m_cutTail.clear();
    m_lastStart = -1;
    if (!ensureOpen(&reason))
        return reason;
    const qint64 size = QFileInfo(m_fileName).size();
    if (size != m_knownSize) {
        // Written by another run, or changed behind this one: the chain's
        // end is read from the file's last lines.
        QFile f(m_fileName);
        if (!f.open(QIODevice::ReadOnly))
            return f.errorString();
        constexpr qint64 TailBytes = 64 * 1024;
        qint64 from = std::max<qint64>(0, size - TailBytes);
        f.seek(from);
        QByteArray tail = f.readAll();
        // A record longer than the tail read: the whole file, then.
        if (from > 0 && tail.count('\n') < 2) {
            f.seek(0);
            tail = f.readAll();
            from = 0;
        }
        const qsizetype lastEnd = tail.lastIndexOf('\n');
        if (lastEnd + 1 < tail.size() && (lastEnd >= 0 || from == 0)) {
            // A torn line: the record it was is not saved; cut it off so the
            // next record starts a line of its own.
            m_cutTail = tail.mid(lastEnd + 1);
            if (!m_file.truncate(from + lastEnd + 1, &reason))
                return reason;
            tail.truncate(lastEnd + 1);
        }
        const qsizetype lineStart = lastEnd <= 0 ? 0 : tail.lastIndexOf('\n', lastEnd - 1) + 1;
        const QByteArray lastLine =
            lastEnd < 0 ? QByteArray() : tail.mid(lineStart, lastEnd - lineStart);
        if (lastLine.isEmpty())
            m_lastHash = genesisHash();
        else if (const std::optional<LineParts> parts = splitLine(lastLine))
            m_lastHash = parts->hash.toByteArray();
        else
            m_lastHash = sha256Hex(lastLine); // no record: chained to its bytes
        m_knownSize = from + tail.size();
    }
    record.previousHash = m_lastHash;
    const QByteArray line = recordLine(record, key) + '\n';
    if (!m_file.append(line, &reason)) {
        m_knownSize = -1;
        return reason;
    }
    m_lastStart = m_knownSize;
    m_hashBeforeLast = m_lastHash;
    m_lastHash = record.hash;
    m_knownSize += line.size();
    return std::nullopt;
}

std::optional<QString> CalibrationHistory::takeBackLast()
{
    if (m_lastStart < 0 || QFileInfo(m_fileName).size() != m_knownSize)
        return QStringLiteral("the history was changed since the record was written");
    QString reason;
    if (!m_file.truncate(m_lastStart, &reason)) {
        m_knownSize = -1;
        return reason;
    }
    m_knownSize = m_lastStart;
    m_lastHash = m_hashBeforeLast;
    m_lastStart = -1;
    return std::nullopt;
}

namespace HistoryTexts {

QString appendFailed(const QString &reason)
{
    return QStringLiteral("The calibration was not saved: its record could not be added to the "
                          "calibration history (%1). The settings file keeps the calibration "
                          "saved before; the values in the window hold only for this run.")
        .arg(reason);
}

QString settingsFailed(const QString &reason)
{
    return QStringLiteral("The calibration was not saved: the settings file could not take it "
                          "(%1). Nothing was added to the calibration history; the values in "
                          "the window hold only for this run.")
        .arg(reason);
}

QString settingsNotReplaced(const QString &reason, const std::optional<QString> &takeBackFailed)
{
    if (takeBackFailed)
        return QStringLiteral("The calibration was not saved to the settings file (%1), but its "
                              "record stays in the calibration history: it could not be taken "
                              "back (%2). The settings file keeps the calibration saved "
                              "before.")
            .arg(reason, *takeBackFailed);
    return QStringLiteral("The calibration was not saved: the settings file could not be "
                          "replaced (%1), and its record was taken back out of the calibration "
                          "history. The settings file keeps the calibration saved before; the "
                          "values in the window hold only for this run.")
        .arg(reason);
}

QString keyRefused(const QString &reason)
{
    return QStringLiteral("The calibration was not saved: %1 Records of this station are "
                          "written with its key, or not at all.")
        .arg(reason);
}

const QString AsFoundNoSlope =
    QStringLiteral("The coefficients in use give no pH (a slope of zero): no as-found check.");

QString failsLimitsNeedsNote(double slopePercent, double electrodeOffsetMv)
{
    return QStringLiteral("This result fails the electrode limits (slope %1 %, offset %2 mV at "
                          "the electrode). Clean or replace the electrode, or type a note on why "
                          "it is applied anyway.")
        .arg(numberToDecimals(slopePercent, 1), numberToDecimals(electrodeOffsetMv, 1));
}

} // namespace HistoryTexts
