// SPDX-License-Identifier: GPL-3.0-or-later
#include "electrodelimits.h"

#include "core/enumnames.h"
#include "measure/conversions.h"
#include "measure/decimalround.h"
#include "measure/textforms.h"
#include "settings/settings.h"

#include <algorithm>
#include <cmath>

namespace {
// As the history and the calibration topic write them, read back exactly.
constexpr auto VerdictNames =
    enumNames<Verdict>({{Verdict::Pass, "pass"}, {Verdict::Warn, "warn"}, {Verdict::Fail, "fail"}});
} // namespace

// The inverse of verdictFromText; both use one table, so a name written here can be read back
// there.
QString verdictText(Verdict verdict)
{
    return VerdictNames.nameOf(verdict);
}

std::optional<Verdict> verdictFromText(const QString &text)
{
    return VerdictNames.valueOf(text, Qt::CaseSensitive);
}

namespace {

// A limit as the settings hold it: a number (an INI file written by hand may
// hold it as text, in the C form or the operator's).
std::optional<double> limitValue(const Settings &settings, const SettingKey &key)
{
    // A setting that was never stored takes the key's own fallback. Only a stored value that
    // cannot be read gives nothing, which load reports as a problem.
    const std::optional<QVariant> stored = settings.stored(key);
    if (!stored)
        return key.fallback.toDouble();
    bool ok = false;
    const double v = stored->toString().trimmed().toDouble(&ok);
    // The conversion also accepts "nan" and "inf" as numbers, and neither can serve as a limit.
    if (ok && std::isfinite(v))
        return v;
    if (const std::optional<double> local = textToNumber(stored->toString()))
        return std::isfinite(*local) ? local : std::nullopt;
    return std::nullopt;
}

} // namespace

// Takes the stored limits all together or not at all. A stored offset warning of 70 mV with a
// failure limit of 60 is refused by problem(), and the caller gets the full set of defaults
// instead of a mixture.
ElectrodeLimits ElectrodeLimits::load(const Settings &settings, QString *problem)
{
    ElectrodeLimits l;
    const std::pair<const SettingKey *, double *> fields[] = {
        {&SettingKeys::OffsetWarnMv, &l.offsetWarnMv},
        {&SettingKeys::OffsetFailMv, &l.offsetFailMv},
        {&SettingKeys::SlopeLowPercent, &l.slopeLowPercent},
        {&SettingKeys::SlopeHighPercent, &l.slopeHighPercent},
        {&SettingKeys::SlopeWarnLowPercent, &l.slopeWarnLowPercent},
        {&SettingKeys::DeltaSlopePercent, &l.deltaSlopePercent},
        {&SettingKeys::DeltaOffsetMv, &l.deltaOffsetMv}};
    // Stops at the first unreadable value, so the order of the table decides which one is named
    // when several are bad.
    for (const auto &[key, field] : fields) {
        const std::optional<double> v = limitValue(settings, *key);
        if (!v) {
            if (problem)
                *problem = QStringLiteral("The setting \"%1\" in [%2] is no number.")
                               .arg(key->name, key->group);
            // A fresh object, since l may already hold some stored values.
            return ElectrodeLimits{};
        }
        *field = *v;
    }
    if (const std::optional<QString> why = l.problem()) {
        if (problem)
            *problem = *why;
        return ElectrodeLimits{};
    }
    // Emptied on success, so a caller can tell by the text alone whether the defaults had to step
    // in.
    if (problem)
        problem->clear();
    return l;
}

std::optional<QString> ElectrodeLimits::problem() const
{
    // The conditions are written as what must hold and then negated, so a NaN, for which each
    // comparison is false, is refused too. Equal warning and failure limits are allowed and simply
    // leave no range that warns.
    if (!(offsetWarnMv > 0 && offsetFailMv >= offsetWarnMv))
        return QStringLiteral(
                   "The offset limits must have 0 < warn <= fail (warn %1 mV, fail %2 mV).")
            .arg(numberToText(offsetWarnMv), numberToText(offsetFailMv));
    if (!(slopeWarnLowPercent > 0 && slopeWarnLowPercent <= slopeLowPercent &&
          slopeLowPercent < slopeHighPercent))
        return QStringLiteral(
                   "The slope limits must have 0 < warn low <= low < high (%1, %2, %3 %).")
            .arg(numberToText(slopeWarnLowPercent), numberToText(slopeLowPercent),
                 numberToText(slopeHighPercent));
    if (!(deltaSlopePercent >= 0 && deltaOffsetMv >= 0))
        return QStringLiteral("The limits of the change from the previous calibration cannot be "
                              "below 0.");
    return std::nullopt;
}

Verdict ElectrodeCheck::overall() const
{
    // The worse of the two, which relies on Verdict being declared in the order Pass, Warn, Fail.
    return std::max(slope, offset);
}

// With the default limits 89.96 is shown as 90.0 and passes, 89.94 is shown as 89.9 and warns, and
// 84.9 or 105.1 fails. A shown value of NaN meets no comparison and ends as Fail.
Verdict judgeSlope(double slopePercent, const ElectrodeLimits &limits)
{
    const double shown = roundDecimal(slopePercent, 1);
    if (shown >= limits.slopeLowPercent && shown <= limits.slopeHighPercent)
        return Verdict::Pass;
    if (shown >= limits.slopeWarnLowPercent && shown < limits.slopeLowPercent)
        return Verdict::Warn;
    return Verdict::Fail;
}

Verdict judgeOffset(double electrodeOffsetMv, const ElectrodeLimits &limits)
{
    const double shown = std::abs(roundDecimal(electrodeOffsetMv, 1));
    // Infinity and NaN are tested for explicitly, as a NaN would fall through both comparisons and
    // pass. The limits themselves still belong to the better verdict: with 30 and 60, 30.0 passes,
    // 30.1 and 60.0 warn, and 60.1 fails.
    if (!std::isfinite(shown) || shown > limits.offsetFailMv)
        return Verdict::Fail;
    return shown > limits.offsetWarnMv ? Verdict::Warn : Verdict::Pass;
}

ElectrodeCheck checkElectrode(double offset, double slope, const ElectrodeLimits &limits)
{
    ElectrodeCheck c{};
    // Both divisions use the built-in slope, not the one just calibrated, so a worn slope does not
    // alter the offset figure. The values are kept unrounded here; the judging functions round
    // them.
    c.slopePercent = slope / StartupPhSlope * 100;
    c.offsetMv = (offset - StartupPhOffset) * 1000;
    c.electrodeOffsetMv = c.offsetMv / StartupPhSlope;
    c.slope = judgeSlope(c.slopePercent, limits);
    c.offset = judgeOffset(c.electrodeOffsetMv, limits);
    return c;
}

std::chrono::hours calibrationIntervalFor(const Settings &settings, const QString &serialNumber)
{
    // Gives the hours only when they are a whole number within the bounds, both ends included.
    // Anything else counts as not stored: 3000 hours is passed over, not cut down to 2160, and the
    // next source is tried.
    const auto usable = [](const std::optional<QVariant> &v) -> std::optional<std::chrono::hours> {
        if (!v)
            return std::nullopt;
        bool ok = false;
        const int hours = v->toString().trimmed().toInt(&ok);
        const std::chrono::hours h{hours};
        if (!ok || h < ShortestCalibrationInterval || h > LongestCalibrationInterval)
            return std::nullopt;
        return h;
    };
    if (const auto own = usable(settings.stored(SettingKeys::calibrationInterval(serialNumber))))
        return *own;
    if (const auto fallback = usable(settings.stored(SettingKeys::DefaultCalibrationIntervalH)))
        return *fallback;
    return DefaultCalibrationInterval;
}

// Returns the reason for a refusal, and nothing once stored. The bounds match those
// calibrationIntervalFor applies, and the value is written as whole hours because that function
// reads an integer.
std::optional<QString> storeCalibrationInterval(Settings &settings, const QString &serialNumber,
                                                std::chrono::hours interval)
{
    if (interval < ShortestCalibrationInterval || interval > LongestCalibrationInterval)
        return QStringLiteral("The calibration interval must lie between 1 hour and 90 days.");
    settings.setValue(SettingKeys::calibrationInterval(serialNumber),
                      static_cast<int>(interval.count()));
    return std::nullopt;
}
