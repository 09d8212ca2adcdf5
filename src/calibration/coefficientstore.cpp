// SPDX-License-Identifier: GPL-3.0-or-later
#include "coefficientstore.h"

#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"

namespace {

// The calibration key of that name; the calibration keys are the only ones
// this view reads.
const SettingKey *calibrationKey(const QString &name)
{
    for (const SettingKey *key : {&SettingKeys::PhOffset, &SettingKeys::PhSlope,
                                  &SettingKeys::SerialNumber, &SettingKeys::CalDate}) {
        if (key->name == name)
            return key;
    }
    return nullptr;
}

} // namespace

std::optional<QString> CoefficientStore::stored(const QString &key) const
{
    const SettingKey *k = calibrationKey(key);
    if (!k)
        return std::nullopt;
    // Opened afresh for every use, so that each read sees what was last saved.
    const Settings settings;
    const std::optional<QVariant> value = settings.stored(*k);
    if (!value)
        return std::nullopt;
    const QString text = value->toString();
    // A number stored under another language reads in the operator's own
    // form, so that the field converts and shows what is in force.
    if (k->fallback.typeId() == QMetaType::Double && !textToNumber(text)) {
        if (const std::optional<double> number = storedNumber(text))
            return numberToText(*number);
    }
    return text;
}

QString CoefficientStore::text(const QString &key) const
{
    if (const std::optional<QString> text = stored(key))
        return *text;
    const SettingKey *k = calibrationKey(key);
    if (!k)
        return {};
    // The number defaults are numbers, shown in the operator's own form: with
    // a period, a decimal-comma operator would get a field that does not
    // convert, so editing it would change nothing.
    if (k->fallback.typeId() == QMetaType::Double)
        return numberToText(k->fallback.toDouble());
    return k->fallback.toString();
}

DateValue CoefficientStore::date() const
{
    return textToDate(text(CalibrationStore::DateKey)).value_or(DateValue{QDate(2001, 1, 1), {}});
}

void CoefficientStore::write(Settings &settings, const MeasurementRecord &rec)
{
    settings.setValue(SettingKeys::PhOffset, numberToText(rec.PhOffset));
    settings.setValue(SettingKeys::PhSlope, numberToText(rec.PhSlope));
    settings.setValue(SettingKeys::SerialNumber, rec.SerialNumber);
    settings.setValue(SettingKeys::CalDate, dateToText(rec.CalDate));
}

std::optional<QString> CoefficientStore::save(const MeasurementRecord &rec)
{
    Settings settings;
    write(settings, rec);
    return settings.save();
}

void LoadStoredCalibration(MeasurementRecord &rec, const CoefficientStore &store)
{
    using namespace CalibrationStore;
    const auto number = [&store](const QString &key) {
        const std::optional<QString> text = store.stored(key);
        return text ? textToNumber(*text) : std::nullopt;
    };
    rec.PhOffset = number(OffsetKey).value_or(rec.PhOffset);
    rec.PhSlope = number(SlopeKey).value_or(rec.PhSlope);
    rec.SerialNumber = store.stored(SerialNumberKey).value_or(rec.SerialNumber);
    if (const std::optional<QString> date = store.stored(DateKey)) {
        if (const std::optional<DateValue> value = textToDate(*date))
            rec.CalDate = *value;
    }
}

void SetStartupCalibration(MeasurementRecord &rec, const CoefficientStore &store)
{
    rec.PhOffset = StartupPhOffset;
    rec.PhSlope = StartupPhSlope;
    LoadStoredCalibration(rec, store);
}
