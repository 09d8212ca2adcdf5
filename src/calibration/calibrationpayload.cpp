// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationpayload.h"

#include "calibrationhistory.h"
#include "core/utctime.h"
#include "electrodelife.h"
#include "electrodeusage.h"
#include "measure/decimalround.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray calibrationPayload(const CalibrationRecord &record, const QByteArray &historyHash)
{
    QJsonObject o{{"date", utcText(record.time)},
                  {"due", utcText(record.due())},
                  {"slope_percent", roundDecimal(record.slopePercent, 2)},
                  {"offset_mv", roundDecimal(record.offsetMv, 2)},
                  {"electrode_offset_mv", roundDecimal(record.electrodeOffsetMv, 2)},
                  {"electrode", record.electrode},
                  {"verdict", verdictText(record.verdict)}};
    if (!historyHash.isEmpty())
        o.insert("history_sha256", QString::fromLatin1(historyHash));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace {

QJsonValue dayOf(const std::optional<QDateTime> &utc)
{
    return utc ? QJsonValue(utc->date().toString(Qt::ISODate)) : QJsonValue();
}

QJsonObject lineObject(const LifeLine &line)
{
    return QJsonObject{{"per_day", roundDecimal(line.perDay, 4)},
                       {"r", roundDecimal(line.r, 3)},
                       {"confidence", confidenceText(line.confidence)},
                       {"warn_date", dayOf(line.warnAt)},
                       {"fail_date", dayOf(line.failAt)}};
}

} // namespace

QByteArray withElectrode(const QByteArray &payload, const ElectrodeLife *life,
                         const ElectrodeUsage *usage)
{
    if (!life && !usage)
        return payload;
    QJsonObject o = QJsonDocument::fromJson(payload).object();
    if (life)
        o.insert("life", QJsonObject{{"calibrations", life->calibrations},
                                     {"first", utcText(life->first)},
                                     {"last", utcText(life->last)},
                                     {"slope", lineObject(life->slope)},
                                     {"offset", lineObject(life->offset)},
                                     {"warn_date", dayOf(life->firstWarning())}});
    if (usage) {
        QJsonObject u{{"service_h", roundDecimal(usage->serviceSeconds / 3600, 3)},
                      {"ph_above_10_h", roundDecimal(usage->highPhSeconds / 3600, 3)},
                      {"ph_below_3_h", roundDecimal(usage->lowPhSeconds / 3600, 3)},
                      {"above_40_c_h", roundDecimal(usage->hotSeconds / 3600, 3)},
                      {"calibrations", usage->calibrations}};
        if (usage->highestCelsius)
            u.insert("highest_c", roundDecimal(*usage->highestCelsius, 2));
        o.insert("usage", u);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
