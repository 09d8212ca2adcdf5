// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationhistory.h"

#include "measure/textforms.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// A line is {"prev":"<64 hex>",...,"sha256":"<64 hex>"}: the previous
// record's hash first and the record's own last, so both are found without
// parsing, and the hash covers exactly the bytes before it (with the closing
// brace), never a form the JSON writer might one day spell differently.
constexpr qsizetype HashHexSize = 64;
const QByteArray PrevOpen = QByteArrayLiteral("{\"prev\":\"");
const QByteArray PrevClose = QByteArrayLiteral("\",");
const QByteArray HashOpen = QByteArrayLiteral(",\"sha256\":\"");
const QByteArray HashClose = QByteArrayLiteral("\"}");
const qsizetype PrefixSize = PrevOpen.size() + HashHexSize + PrevClose.size();
const qsizetype SuffixSize = HashOpen.size() + HashHexSize + HashClose.size();

QByteArray sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool isHex(QByteArrayView hex)
{
    if (hex.size() != HashHexSize)
        return false;
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The parts of a line, when it has the form of a record.
struct LineParts
{
    QByteArrayView previous;
    QByteArrayView hash;
    QByteArrayView bodyWithoutBrace; // up to the hash, the closing brace left off
};

std::optional<LineParts> splitLine(QByteArrayView line)
{
    if (line.size() < PrefixSize + SuffixSize || !line.startsWith(PrevOpen) ||
        line.sliced(PrevOpen.size() + HashHexSize, PrevClose.size()) != PrevClose ||
        !line.endsWith(HashClose) ||
        line.sliced(line.size() - SuffixSize, HashOpen.size()) != HashOpen)
        return std::nullopt;
    LineParts p;
    p.previous = line.sliced(PrevOpen.size(), HashHexSize);
    p.hash = line.sliced(line.size() - HashClose.size() - HashHexSize, HashHexSize);
    p.bodyWithoutBrace = line.first(line.size() - SuffixSize);
    if (!isHex(p.previous) || !isHex(p.hash))
        return std::nullopt;
    return p;
}

QByteArray bodyHash(QByteArrayView bodyWithoutBrace)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(bodyWithoutBrace);
    h.addData(QByteArrayView("}"));
    return h.result().toHex();
}

QJsonValue optionalNumber(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

std::optional<double> numberOrNothing(const QJsonValue &v)
{
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

QJsonObject limitsObject(const ElectrodeLimits &l)
{
    return QJsonObject{{"offset_warn_mv", l.offsetWarnMv},
                       {"offset_fail_mv", l.offsetFailMv},
                       {"slope_low_percent", l.slopeLowPercent},
                       {"slope_high_percent", l.slopeHighPercent},
                       {"slope_warn_low_percent", l.slopeWarnLowPercent},
                       {"delta_slope_percent", l.deltaSlopePercent},
                       {"delta_offset_mv", l.deltaOffsetMv}};
}

ElectrodeLimits limitsFrom(const QJsonObject &o)
{
    ElectrodeLimits l;
    const auto take = [&o](const char *key, double &field) {
        if (o.value(QLatin1String(key)).isDouble())
            field = o.value(QLatin1String(key)).toDouble();
    };
    take("offset_warn_mv", l.offsetWarnMv);
    take("offset_fail_mv", l.offsetFailMv);
    take("slope_low_percent", l.slopeLowPercent);
    take("slope_high_percent", l.slopeHighPercent);
    take("slope_warn_low_percent", l.slopeWarnLowPercent);
    take("delta_slope_percent", l.deltaSlopePercent);
    take("delta_offset_mv", l.deltaOffsetMv);
    return l;
}

QJsonObject recordObject(const CalibrationRecord &r)
{
    QJsonObject o;
    o.insert("time", r.time.toUTC().toString(Qt::ISODateWithMs));
    o.insert("station", r.station);
    o.insert("user", r.user);
    o.insert("electrode", r.electrode);
    o.insert("old", QJsonObject{{"offset", r.oldOffset}, {"slope", r.oldSlope}});
    o.insert("new", QJsonObject{{"offset", r.newOffset}, {"slope", r.newSlope}});
    o.insert("date", r.calDate);
    o.insert("method", r.fromBuffers ? QStringLiteral("buffers") : QStringLiteral("typed"));
    QJsonArray points;
    for (const HistoryPoint &p : r.points)
        points.append(QJsonObject{{"buffer", p.buffer},
                                  {"label_ph", p.labelPh},
                                  {"ph", p.ph},
                                  {"mv", p.millivolts},
                                  {"celsius", p.celsius},
                                  {"temperature_source", p.temperatureSource},
                                  {"span_mv", p.spanMv}});
    o.insert("buffers", points);
    if (r.fromBuffers)
        o.insert("fit", QJsonObject{{"slope_percent", optionalNumber(r.fitSlopePercent)},
                                    {"offset_mv", optionalNumber(r.fitOffsetMv)},
                                    {"residual_ph", optionalNumber(r.worstResidualPh)}});
    o.insert("slope_percent", r.slopePercent);
    o.insert("offset_mv", r.offsetMv);
    o.insert("electrode_offset_mv", r.electrodeOffsetMv);
    o.insert("verdict", verdictText(r.verdict));
    o.insert("limits", limitsObject(r.limits));
    if (r.asFound)
        o.insert("as_found", QJsonObject{{"buffer", r.asFound->buffer},
                                         {"buffer_ph", r.asFound->bufferPh},
                                         {"mv", r.asFound->millivolts},
                                         {"celsius", r.asFound->celsius},
                                         {"read_ph", r.asFound->readPh},
                                         {"error_ph", r.asFound->errorPh}});
    o.insert("note", r.note);
    o.insert("interval_h", r.intervalHours);
    return o;
}

} // namespace

QByteArray genesisHash()
{
    return QByteArray(HashHexSize, '0');
}

QByteArray recordLine(CalibrationRecord &record)
{
    if (!isHex(record.previousHash))
        record.previousHash = genesisHash();
    const QByteArray json = QJsonDocument(recordObject(record)).toJson(QJsonDocument::Compact);
    // json is "{...}": the previous hash goes in front of its fields.
    QByteArray body = PrevOpen + record.previousHash + PrevClose + json.mid(1);
    record.hash = sha256Hex(body);
    body.chop(1);
    return body + HashOpen + record.hash + HashClose;
}

std::optional<CalibrationRecord> parseRecordLine(const QByteArray &line)
{
    const std::optional<LineParts> parts = splitLine(line);
    if (!parts)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    CalibrationRecord r;
    r.time = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs);
    if (!r.time.isValid())
        return std::nullopt;
    r.time = r.time.toUTC();
    r.station = o.value("station").toString();
    r.user = o.value("user").toString();
    r.electrode = o.value("electrode").toString();
    r.oldOffset = o.value("old").toObject().value("offset").toDouble();
    r.oldSlope = o.value("old").toObject().value("slope").toDouble();
    r.newOffset = o.value("new").toObject().value("offset").toDouble();
    r.newSlope = o.value("new").toObject().value("slope").toDouble();
    r.calDate = o.value("date").toString();
    r.fromBuffers = o.value("method").toString() == QLatin1String("buffers");
    for (const QJsonValue &v : o.value("buffers").toArray()) {
        const QJsonObject p = v.toObject();
        r.points.append(HistoryPoint{
            p.value("buffer").toString(), p.value("label_ph").toDouble(), p.value("ph").toDouble(),
            p.value("mv").toDouble(), p.value("celsius").toDouble(),
            p.value("temperature_source").toString(), p.value("span_mv").toDouble()});
    }
    const QJsonObject fit = o.value("fit").toObject();
    r.fitSlopePercent = numberOrNothing(fit.value("slope_percent"));
    r.fitOffsetMv = numberOrNothing(fit.value("offset_mv"));
    r.worstResidualPh = numberOrNothing(fit.value("residual_ph"));
    r.slopePercent = o.value("slope_percent").toDouble();
    r.offsetMv = o.value("offset_mv").toDouble();
    r.electrodeOffsetMv = o.value("electrode_offset_mv").toDouble();
    r.verdict = verdictFromText(o.value("verdict").toString()).value_or(Verdict::Fail);
    r.limits = limitsFrom(o.value("limits").toObject());
    if (o.contains("as_found")) {
        const QJsonObject a = o.value("as_found").toObject();
        r.asFound = AsFoundCheck{a.value("buffer").toString(),  a.value("buffer_ph").toDouble(),
                                 a.value("mv").toDouble(),      a.value("celsius").toDouble(),
                                 a.value("read_ph").toDouble(), a.value("error_ph").toDouble()};
    }
    r.note = o.value("note").toString();
    r.intervalHours = o.value("interval_h").toInt(168);
    r.previousHash = parts->previous.toByteArray();
    r.hash = parts->hash.toByteArray();
    return r;
}

ChainCheck verifyChain(const QByteArray &bytes)
{
    ChainCheck c;
    c.lastHash = genesisHash();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            // Every record is written with its line end in one piece; a last
            // line without one was cut off as it was written.
            c.state = ChainCheck::State::Torn;
            c.reason = QStringLiteral("the last line (%1 bytes) has no line end: it was cut off "
                                      "while it was written")
                           .arg(bytes.size() - at);
            return c;
        }
        const QByteArrayView line(bytes.constData() + at, end - at);
        const int number = c.records + 1;
        const std::optional<LineParts> parts = splitLine(line);
        const auto broken = [&](const QString &why) {
            c.state = ChainCheck::State::Broken;
            c.brokenRecord = number;
            c.reason = why;
            return c;
        };
        if (!parts)
            return broken(QStringLiteral("it is not a record as the program writes them"));
        if (bodyHash(parts->bodyWithoutBrace) != parts->hash)
            return broken(QStringLiteral("its contents do not match its hash: it was changed"));
        if (parts->previous != c.lastHash)
            return broken(number == 1 ? QStringLiteral("it is not the first record: records "
                                                       "before it were removed")
                                      : QStringLiteral("it does not follow record %1: a record "
                                                       "was removed or records were reordered")
                                            .arg(number - 1));
        c.lastHash = parts->hash.toByteArray();
        ++c.records;
        at = end + 1;
        c.intactBytes = at;
    }
    return c;
}

QString chainReport(const ChainCheck &check, const QString &fileName)
{
    const QString records = check.records == 1 ? QStringLiteral("1 record")
                                               : QStringLiteral("%1 records").arg(check.records);
    switch (check.state) {
    case ChainCheck::State::Intact:
        if (check.missing)
            return QStringLiteral("No calibration history at %1.").arg(fileName);
        return QStringLiteral("%1: %2, the chain intact.").arg(fileName, records);
    case ChainCheck::State::Torn:
        return QStringLiteral("%1: %2, the chain intact; %3 (the program was killed or "
                              "the power failed during a save). Not a change to the history: "
                              "the next save removes the torn line.")
            .arg(fileName, records, check.reason);
    case ChainCheck::State::Broken:
        return QStringLiteral("%1: record %2 is not as it was written: %3. The %4 before it "
                              "chain intact.")
            .arg(fileName)
            .arg(check.brokenRecord)
            .arg(check.reason, records);
    case ChainCheck::State::Unreadable:
        break;
    }
    return QStringLiteral("%1 cannot be read: %2.").arg(fileName, check.reason);
}

CalibrationHistory::CalibrationHistory(QString fileName) : m_fileName(std::move(fileName)) {}

QString CalibrationHistory::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/calibration-history.jsonl");
}

namespace {

// The whole file into bytes, and what its chain holds: unreadable with the
// system's reason, intact and missing when there is no file.
ChainCheck readAndCheck(const QString &fileName, QByteArray &bytes)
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
    return verifyChain(bytes);
}

} // namespace

ChainCheck CalibrationHistory::verify() const
{
    QByteArray bytes;
    return readAndCheck(m_fileName, bytes);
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

std::optional<QString> CalibrationHistory::append(CalibrationRecord &record)
{
    QString reason;
    m_cutTail.clear();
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
    const QByteArray line = recordLine(record) + '\n';
    if (!m_file.append(line, &reason)) {
        m_knownSize = -1;
        return reason;
    }
    m_lastHash = record.hash;
    m_knownSize += line.size();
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
