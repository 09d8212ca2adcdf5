// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationpayload.h"

#include "calibrationhistory.h"
#include "core/utctime.h"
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
