// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

struct CalibrationRecord;
struct ElectrodeLife;
struct ElectrodeUsage;

// The station-state level the calibration in use is published under,
// retained: qev/<station>/calibration.
inline const QString CalibrationLevel = QStringLiteral("calibration");

// The calibration in use as one JSON object: when it was made and when it
// falls due (UTC), the slope in percent, the offset in millivolts at the
// module and at the electrode, the electrode's serial number and how it
// compared with the limits. Numbers with a period, whatever the locale.
// historyHash is the hash of the history's last record (that record's
// sha256): a witness kept outside the file, against which the history can be
// checked later (qev --verify-history --against); left out when empty.
QByteArray calibrationPayload(const CalibrationRecord &record, const QByteArray &historyHash);

// The payload with the electrode's projected life ("life": the dates its
// lines reach the limits, day only, each line's r and confidence, and
// "warn_date", the earlier warning, for a dashboard's date) and its usage
// ("usage": hours and the highest temperature), each left out when absent.
QByteArray withElectrode(const QByteArray &payload, const ElectrodeLife *life,
                         const ElectrodeUsage *usage);
