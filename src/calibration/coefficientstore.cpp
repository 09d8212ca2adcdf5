// SPDX-License-Identifier: GPL-3.0-or-later
#include "coefficientstore.h"

#include "apptexts.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"

#include <QLocale>
#include <QSettings>

namespace {

// Opened afresh for every use, so that each read sees what was last saved
// and tests can point the store at another folder between uses.
struct CoefficientSection
{
    CoefficientSection()
        : settings(QSettings::NativeFormat, QSettings::UserScope, CalibrationStore::Organization,
                   CalibrationStore::Application)
    {
        settings.beginGroup(CalibrationStore::Section);
    }
    QSettings settings;
};

QString statusReason(const QSettings &settings)
{
    switch (settings.status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        return AppTexts::settingsNotWritable(settings.fileName());
    case QSettings::FormatError:
        return AppTexts::settingsMalformed(settings.fileName());
    }
    return {};
}

} // namespace

std::optional<QString> CoefficientStore::stored(const QString &key) const
{
    const CoefficientSection s;
    const QVariant value = s.settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

QString CoefficientStore::text(const QString &key) const
{
    using namespace CalibrationStore;
    if (const std::optional<QString> text = stored(key))
        return *text;
    // The number defaults are written with a period; shown as they are, a
    // decimal-comma operator would get a field that does not convert, so
    // editing it would change nothing.
    const auto number = [](const QString &plain) {
        return numberToText(QLocale::c().toDouble(plain));
    };
    return key == OffsetKey         ? number(DefaultOffset)
           : key == SlopeKey        ? number(DefaultSlope)
           : key == SerialNumberKey ? DefaultSerialNumber
           : key == DateKey         ? DefaultDate
                                    : QString();
}

DateValue CoefficientStore::date() const
{
    return textToDate(text(CalibrationStore::DateKey)).value_or(DateValue{QDate(2001, 1, 1), {}});
}

std::optional<QString> CoefficientStore::save(const MeasurementRecord &rec)
{
    using namespace CalibrationStore;
    CoefficientSection s;
    s.settings.setValue(OffsetKey, numberToText(rec.PhOffset));
    s.settings.setValue(SlopeKey, numberToText(rec.PhSlope));
    s.settings.setValue(SerialNumberKey, rec.SerialNumber);
    s.settings.setValue(DateKey, dateToText(rec.CalDate));
    s.settings.sync();
    const QString reason = statusReason(s.settings);
    if (reason.isEmpty())
        return std::nullopt;
    return reason;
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
