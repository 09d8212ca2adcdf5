// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyjson.h"

#include "core/utctime.h"
#include "historychain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace HistoryLine;

namespace {

// Turns a calibration record into one line of the hash-chained history and reads such a line back.
// On the way out, recordObject gathers the fields as JSON, and recordLine puts the previous hash
// in front and appends the record's own hash, with an HMAC when there is a key. On the way in,
// parseRecordLine takes the hashes from the line's fixed places and the other fields from the
// JSON. It recomputes no hash, so a record it returns may still belong to a broken chain:
// verifyChain decides that. Field names must match in both directions, or a value may come back as
// a default.
QJsonValue optionalNumber(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Undoes optionalNumber: a null, a missing field or a string gives nothing, so a fit value that
// was not known does not come back as 0.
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
    // A limit that is missing or no number keeps the value a new ElectrodeLimits starts with,
    // instead of becoming 0.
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

// QJsonObject keeps its keys sorted, so the order of the inserts does not show in the line. A new
// field changes only lines written from then on: the hash of an old line is taken over its stored
// text.
QJsonObject recordObject(const CalibrationRecord &r)
{
    QJsonObject o;
    o.insert("time", utcText(r.time));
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
    // Typed values have no fit, so the object is left out; within a fit, a number that is not
    // known is written as null.
    if (r.fromBuffers)
        o.insert("fit", QJsonObject{{"slope_percent", optionalNumber(r.fitSlopePercent)},
                                    {"offset_mv", optionalNumber(r.fitOffsetMv)},
                                    {"residual_ph", optionalNumber(r.worstResidualPh)}});
    o.insert("slope_percent", r.slopePercent);
    o.insert("offset_mv", r.offsetMv);
    o.insert("electrode_offset_mv", r.electrodeOffsetMv);
    o.insert("verdict", verdictText(r.verdict));
    o.insert("limits", limitsObject(r.limits));
    // Left out altogether when there was no check, because the parser goes by the presence of the
    // field.
    if (r.asFound)
        o.insert("as_found", QJsonObject{{"buffer", r.asFound->buffer},
                                         {"buffer_ph", r.asFound->bufferPh},
                                         {"mv", r.asFound->millivolts},
                                         {"celsius", r.asFound->celsius},
                                         {"read_ph", r.asFound->readPh},
                                         {"error_ph", r.asFound->errorPh}});
    o.insert("note", r.note);
    o.insert("interval_h", r.intervalHours);
    // A reader of before suggestions passes over the field.
    if (r.intervalAdvice)
        o.insert("interval_suggestion",
                 QJsonObject{{"suggested_h", r.intervalAdvice->suggestedHours},
                             {"taken", r.intervalAdvice->taken},
                             {"why", r.intervalAdvice->why}});
    return o;
}

} // namespace

// Changes the record as well as writing it: the caller finds in record.hash what the next record
// needs as its previousHash.
QByteArray recordLine(CalibrationRecord &record, QByteArrayView key)
{
    // The replacement is kept in the record too, so that it names the same link as the line.
    if (!isHex(record.previousHash))
        record.previousHash = genesisHash();
    // Compact JSON has no line breaks, and those inside a note are escaped, so a record stays on
    // one line.
    const QByteArray json = QJsonDocument(recordObject(record)).toJson(QJsonDocument::Compact);
    // json is "{...}": the previous hash goes in front of its fields.
    QByteArray body = PrevOpen + record.previousHash + PrevClose + json.mid(1);
    // The hash is taken while the body still has its closing brace; chopping first would give a
    // hash that does not match the form HistoryLine describes.
    record.hash = sha256Hex(body);
    // The brace makes way for the hash fields, and HashClose puts one back at the very end.
    body.chop(1);
    record.hmac = key.isEmpty() ? QByteArray() : hmacHex(key, body);
    // The line ends in 11 + 64 + 2 = 77 bytes of hash field without a key, and in 77 + 17 + 64 =
    // 158 bytes with one. These are SuffixSize and SignedSuffixSize, so the order of the parts
    // here must match them.
    if (record.hmac.isEmpty())
        return body + HashOpen + record.hash + HashClose;
    return body + HashOpen + record.hash + HmacOpen + record.hmac + HashClose;
}

std::optional<CalibrationRecord> parseRecordLine(const QByteArray &line)
{
    // The form is checked before the JSON: a line can be valid JSON and still be no record of the
    // chain.
    const std::optional<LineParts> parts = splitLine(line);
    if (!parts)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    CalibrationRecord r;
    r.time = fromUtcText(o.value("time").toString());
    // The time is the one JSON field a record cannot do without; most others fall back to an empty
    // text, 0 or false.
    if (!r.time.isValid())
        return std::nullopt;
    r.station = o.value("station").toString();
    r.user = o.value("user").toString();
    r.electrode = o.value("electrode").toString();
    r.oldOffset = o.value("old").toObject().value("offset").toDouble();
    r.oldSlope = o.value("old").toObject().value("slope").toDouble();
    r.newOffset = o.value("new").toObject().value("offset").toDouble();
    r.newSlope = o.value("new").toObject().value("slope").toDouble();
    r.calDate = o.value("date").toString();
    // Any other method, or none, counts as typed.
    r.fromBuffers = o.value("method").toString() == QLatin1String("buffers");
    for (const QJsonValue &v : o.value("buffers").toArray()) {
        const QJsonObject p = v.toObject();
        r.points.append(HistoryPoint{
            p.value("buffer").toString(), p.value("label_ph").toDouble(), p.value("ph").toDouble(),
            p.value("mv").toDouble(), p.value("celsius").toDouble(),
            p.value("temperature_source").toString(), p.value("span_mv").toDouble()});
    }
    // Without a fit this is an empty object, and the three values below stay unset.
    const QJsonObject fit = o.value("fit").toObject();
    r.fitSlopePercent = numberOrNothing(fit.value("slope_percent"));
    r.fitOffsetMv = numberOrNothing(fit.value("offset_mv"));
    r.worstResidualPh = numberOrNothing(fit.value("residual_ph"));
    r.slopePercent = o.value("slope_percent").toDouble();
    r.offsetMv = o.value("offset_mv").toDouble();
    r.electrodeOffsetMv = o.value("electrode_offset_mv").toDouble();
    // A verdict that is missing or not recognised reads as Fail, so a damaged word cannot turn
    // into a pass.
    r.verdict = verdictFromText(o.value("verdict").toString()).value_or(Verdict::Fail);
    r.limits = limitsFrom(o.value("limits").toObject());
    if (o.contains("as_found")) {
        const QJsonObject a = o.value("as_found").toObject();
        r.asFound = AsFoundCheck{a.value("buffer").toString(),  a.value("buffer_ph").toDouble(),
                                 a.value("mv").toDouble(),      a.value("celsius").toDouble(),
                                 a.value("read_ph").toDouble(), a.value("error_ph").toDouble()};
    }
    r.note = o.value("note").toString();
    // The 168 hours also stand in for a value that is no whole number: 12.5 reads as 168, not 12.
    r.intervalHours = o.value("interval_h").toInt(168);
    if (const QJsonValue a = o.value("interval_suggestion"); a.isObject())
        r.intervalAdvice = IntervalAdvice{a.toObject().value("suggested_h").toInt(),
                                          a.toObject().value("taken").toBool(),
                                          a.toObject().value("why").toString()};
    // The parts are views into the line, so they are copied for the record to outlive it. The hmac
    // is empty for a line written without a key.
    r.previousHash = parts->previous.toByteArray();
    r.hash = parts->hash.toByteArray();
    r.hmac = parts->hmac.toByteArray();
    return r;
}
