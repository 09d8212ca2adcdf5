// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/datevalue.h"

#include <QString>
#include <optional>

struct MeasurementRecord;

// Where the probe's calibration is kept: the per-user settings of the
// application (an INI file under ~/.config on Linux, the registry on
// Windows). Every value is text in the operator's locale, so a store written
// with a decimal comma reads back only under one.
namespace CalibrationStore {
inline const QString Organization = QStringLiteral("Kolmira Science");
inline const QString Application = QStringLiteral("Kolmira Science QEV Driver");
inline const QString Section = QStringLiteral("Coefficients");
inline const QString OffsetKey = QStringLiteral("offset");
inline const QString SlopeKey = QStringLiteral("slope");
inline const QString SerialNumberKey = QStringLiteral("serial number");
inline const QString DateKey = QStringLiteral("date");

inline const QString DefaultOffset = QStringLiteral("2.5777");
inline const QString DefaultSlope = QStringLiteral("4.5427");
inline const QString DefaultSerialNumber = QStringLiteral("180312");
inline const QString DefaultDate = QStringLiteral("01/01/01");
} // namespace CalibrationStore

class CoefficientStore
{
public:
    // The stored text of a key, nothing when the key is not stored.
    std::optional<QString> stored(const QString &key) const;
    // The stored text, or the key's default when nothing is stored (a number
    // in the operator's own form).
    QString text(const QString &key) const;
    // The stored date; 1 January 2001 (what the default reads as) when
    // nothing is stored or the text is no date in the operator's locale.
    DateValue date() const;

    // Writes the four keys from the record, in their text forms, and makes
    // sure they reached the store. Returns why not when they did not.
    std::optional<QString> save(const MeasurementRecord &rec);
};

// Whatever the operator saved, into the record. A key that is missing or
// does not convert leaves the record's value.
void LoadStoredCalibration(MeasurementRecord &rec, const CoefficientStore &store);
// Program start-up: the built-in offset and slope, then whatever the operator
// saved, so a saved calibration counts from the first reading on.
void SetStartupCalibration(MeasurementRecord &rec, const CoefficientStore &store);
