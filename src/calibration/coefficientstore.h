// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/datevalue.h"
#include "settings/settings.h"

#include <QString>
#include <optional>

struct MeasurementRecord;

// The probe's calibration in the per-user settings (the keys and their
// defaults are in settings/settings.h). Every value is text in the operator's
// locale, so a store written with a decimal comma reads back only under one.
// The names below are the calibration keys' names in the store.
namespace CalibrationStore {
inline const QString &Organization = Settings::Organization;
inline const QString &Application = Settings::Application;
inline const QString &Section = SettingKeys::CoefficientsGroup;
inline const QString &OffsetKey = SettingKeys::PhOffset.name;
inline const QString &SlopeKey = SettingKeys::PhSlope.name;
inline const QString &SerialNumberKey = SettingKeys::SerialNumber.name;
inline const QString &DateKey = SettingKeys::CalDate.name;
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
    // The four keys from the record into settings, saved by the caller (a
    // save that goes with another write).
    static void write(Settings &settings, const MeasurementRecord &rec);
};

// Whatever the operator saved, into the record. A key that is missing or
// does not convert leaves the record's value.
void LoadStoredCalibration(MeasurementRecord &rec, const CoefficientStore &store);
// Program start-up: the built-in offset and slope, then whatever the operator
// saved, so a saved calibration counts from the first reading on.
void SetStartupCalibration(MeasurementRecord &rec, const CoefficientStore &store);
