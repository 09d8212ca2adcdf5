// SPDX-License-Identifier: GPL-3.0-or-later
#include "electrodelife.h"

#include "measure/datevalue.h"
#include "measure/textforms.h"

#include <cmath>

namespace {

// Projects when an electrode's slope and offset will cross their limits by fitting straight lines
// through its calibrations. Matching records are added to a Sums, lifeOf turns the finished sums
// into an ElectrodeLife, and lifeSentences words the result. Since the sums are all a fit needs,
// many electrodes can be gathered side by side in one pass without keeping or sorting their
// records. In lifeOf both fits write to the same origin and atOrigin, so the dates of one line
// must be worked out before the next fit.
constexpr double SecondsPerDay = 86400;
// A crossing further out than this is no date anyone plans by.
constexpr double LongestProjectionDays = 50 * 365.25;

// The sums a least-squares line takes, gathered one calibration at a time.
struct Sums
{
    QDateTime origin, first, last;
    int n = 0;
    double x = 0, xx = 0;
    double slope = 0, slopeSq = 0, xSlope = 0;
    double offset = 0, offsetSq = 0, xOffset = 0;

    void add(const CalibrationRecord &r)
    {
        // Days are counted from whichever record comes first, not from the earliest one. A nearby
        // origin keeps d and d * d small, so the subtractions in fitLine lose little precision.
        if (n == 0)
            origin = first = last = r.time;
        // Records may come in any order, so the true ends of the span are tracked apart from
        // origin.
        first = std::min(first, r.time);
        last = std::max(last, r.time);
        // Negative for a record older than origin, which the fit takes as it is.
        const double d = static_cast<double>(origin.msecsTo(r.time)) / 1000.0 / SecondsPerDay;
        ++n;
        x += d;
        xx += d * d;
        slope += r.slopePercent;
        slopeSq += r.slopePercent * r.slopePercent;
        xSlope += d * r.slopePercent;
        offset += r.electrodeOffsetMv;
        offsetSq += r.electrodeOffsetMv * r.electrodeOffsetMv;
        xOffset += d * r.electrodeOffsetMv;
    }
};

// The day (from the origin) the line reaches value, when it moves towards it.
std::optional<QDateTime> reaches(const LifeLine &line, double atOrigin, const QDateTime &origin,
                                 double value)
{
    // A level line would divide by zero below, and a line without confidence gets no date at all.
    if (line.perDay == 0 || line.confidence == LifeConfidence::None)
        return std::nullopt;
    // With 98 % at the origin, a change of -0.1 a day and a limit of 90, this gives (90 - 98) /
    // -0.1 = 80 days. The result is negative when the line crossed the value before the origin,
    // and the date returned then lies before it.
    const double days = (value - atOrigin) / line.perDay;
    if (!std::isfinite(days) || std::abs(days) > LongestProjectionDays)
        return std::nullopt;
    return origin.addMSecs(static_cast<qint64>(std::llround(days * SecondsPerDay * 1000)));
}

// Fits one figure from its three own sums (sy, syy, sxy) and the time sums it shares with the
// other figure. It hands back the origin and the line's value there, which reaches needs to extend
// the line.
LifeLine fitLine(const Sums &s, double sy, double syy, double sxy, QDateTime &origin,
                 double &atOrigin)
{
    LifeLine line;
    const double n = s.n;
    // These three turn the raw sums into sums about the means, so the fit does not depend on where
    // the origin lies.
    const double sxx = s.xx - s.x * s.x / n;
    const double syy0 = syy - sy * sy / n;
    const double sxy0 = sxy - s.x * sy / n;
    // sxx is zero when all calibrations share one moment; no direction can be told then.
    line.perDay = sxx > 0 ? sxy0 / sxx : 0;
    // Rounding leaves a figure that never changed a trace of spread.
    const double meanY = sy / n;
    // The threshold grows with the square of the mean because the rounding error of syy does. Five
    // slopes around 98 count as flat below a spread of about 1e-12 * 9604 * 5 = 4.8e-8.
    const bool flat = syy0 <= 1e-12 * std::max(1.0, meanY * meanY) * n;
    if (flat)
        line.perDay = 0;
    // A least-squares line passes through the mean day and the mean value, which fixes its height
    // at day 0.
    atOrigin = meanY - line.perDay * s.x / n;
    origin = s.origin;
    // The first calibration may precede the origin, so the line is moved back by that many days.
    line.atFirst = atOrigin + line.perDay * (static_cast<double>(s.origin.msecsTo(s.first)) /
                                             1000.0 / SecondsPerDay);
    // The flat case is caught first since syy0 may then be zero or slightly negative, which would
    // spoil the square root.
    line.r = flat || sxx <= 0 ? 0 : sxy0 / std::sqrt(sxx * syy0);
    line.confidence = lifeConfidence(line.r, s.n);
    return line;
}

// Both figures are fitted from the same Sums and need the same minimum of data. The count is
// tested before the span, so first and last are compared only when records have set them.
std::optional<ElectrodeLife> lifeOf(const QString &electrode, const Sums &s,
                                    const ElectrodeLimits &limits)
{
    if (s.n < LifeMinimumCalibrations ||
        s.first.secsTo(s.last) < std::chrono::seconds(LifeMinimumSpan).count())
        return std::nullopt;
    ElectrodeLife life;
    life.electrode = electrode;
    life.calibrations = s.n;
    life.first = s.first;
    life.last = s.last;
    QDateTime origin;
    double atOrigin = 0;

    life.slope = fitLine(s, s.slope, s.slopeSq, s.xSlope, origin, atOrigin);
    // A falling slope warns below the pass range and fails below the warning
    // one; a rising slope has only its failure above the pass range.
    if (life.slope.perDay < 0) {
        // Falling from 98 % by 0.1 a day, with limits of 90 and 85, the warning comes 80 days
        // after the origin and the failure after 130.
        life.slope.warnAt = reaches(life.slope, atOrigin, origin, limits.slopeLowPercent);
        life.slope.failAt = reaches(life.slope, atOrigin, origin, limits.slopeWarnLowPercent);
    } else if (life.slope.perDay > 0) {
        life.slope.failAt = reaches(life.slope, atOrigin, origin, limits.slopeHighPercent);
    }

    life.offset = fitLine(s, s.offset, s.offsetSq, s.xOffset, origin, atOrigin);
    // The offset wears away from zero on either side.
    const double side = life.offset.perDay < 0 ? -1 : 1;
    // The limit on the side the line is heading for is used, whatever the present sign. An offset
    // of +10 mV falling by 0.5 a day meets a warning limit of 30 at -30 mV, after 80 days.
    if (life.offset.perDay != 0) {
        life.offset.warnAt = reaches(life.offset, atOrigin, origin, side * limits.offsetWarnMv);
        life.offset.failAt = reaches(life.offset, atOrigin, origin, side * limits.offsetFailMv);
    }
    return life;
}

// The unit grows with the span: 13 days stay "13 days", 14 become "2 weeks" and 120 become "4
// months". The plural fits throughout, since lifeOf lets no span under 7 days through.
QString spanText(const QDateTime &first, const QDateTime &last)
{
    const double days = static_cast<double>(first.secsTo(last)) / SecondsPerDay;
    if (days < 14)
        return QStringLiteral("%1 days").arg(std::lround(days));
    if (days < 120)
        return QStringLiteral("%1 weeks").arg(std::lround(days / 7));
    return QStringLiteral("%1 months").arg(std::lround(days / 30.44));
}

QString dayText(const QDateTime &utc)
{
    // Converted before the date is taken, because a moment near midnight can fall on another day
    // in local time.
    return dateToText(DateValue{utc.toLocalTime().date(), {}});
}

} // namespace

QString confidenceText(LifeConfidence confidence)
{
    switch (confidence) {
    case LifeConfidence::None:
        return QStringLiteral("none");
    case LifeConfidence::Poor:
        return QStringLiteral("poor");
    case LifeConfidence::Reasonable:
        return QStringLiteral("reasonable");
    case LifeConfidence::Good:
        return QStringLiteral("good");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

LifeConfidence lifeConfidence(double r, int points)
{
    // Judged as shown, to a hundredth.
    const double a = std::round(std::abs(r) * 100) / 100;
    // The steps are the numeric values of LifeConfidence, so its order must stay None, Poor,
    // Reasonable, Good. An r of -0.846 rounds to 0.85 and gives Good, or Reasonable on three
    // calibrations.
    int step = a >= 0.85 ? 3 : a >= 0.7 ? 2 : a >= 0.5 ? 1 : 0;
    if (points <= LifeMinimumCalibrations && step > 0)
        --step;
    return static_cast<LifeConfidence>(step);
}

QString ElectrodeLife::basis(const LifeLine &line) const
{
    return QStringLiteral("from %1 calibrations over %2, r = %3")
        .arg(calibrations)
        .arg(spanText(first, last), numberToDecimals(line.r, 2));
}

std::optional<QDateTime> ElectrodeLife::firstWarning() const
{
    // Dates are compared only when both lines have one. Otherwise the one that is set is returned,
    // or nothing. A rising slope adds none, as it has only a failure date.
    if (slope.warnAt && offset.warnAt)
        return std::min(*slope.warnAt, *offset.warnAt);
    return slope.warnAt ? slope.warnAt : offset.warnAt;
}

std::optional<ElectrodeLife> projectElectrodeLife(const QList<CalibrationRecord> &records,
                                                  const QString &electrode,
                                                  const ElectrodeLimits &limits)
{
    Sums s;
    for (const CalibrationRecord &r : records)
        if (r.electrode == electrode)
            s.add(r);
    return lifeOf(electrode, s, limits);
}

QHash<QString, ElectrodeLife> projectElectrodeLives(const QList<CalibrationRecord> &records,
                                                    const ElectrodeLimits &limits)
{
    QHash<QString, Sums> sums;
    // The first record of an electrode creates its empty Sums. Electrodes with too little data are
    // left out of the result below, so a missing key means no projection.
    for (const CalibrationRecord &r : records)
        sums[r.electrode].add(r);
    QHash<QString, ElectrodeLife> lives;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        if (std::optional<ElectrodeLife> life = lifeOf(it.key(), it.value(), limits))
            lives.insert(it.key(), std::move(*life));
    return lives;
}

QStringList lifeSentences(const ElectrodeLife &life)
{
    QStringList out;
    const auto say = [&](const QString &figure, const LifeLine &line) {
        const QString confidence = QStringLiteral("confidence %1 (%2)")
                                       .arg(confidenceText(line.confidence), life.basis(line));
        if (line.confidence == LifeConfidence::None) {
            out << QStringLiteral("The %1 follows no line: no projection, %2")
                       .arg(figure, confidence);
            return;
        }
        QStringList reached;
        if (line.warnAt)
            reached << QStringLiteral("the %1 warning limit around %2")
                           .arg(figure, dayText(*line.warnAt));
        if (line.failAt)
            reached << QStringLiteral("the %1 failure limit around %2")
                           .arg(figure, dayText(*line.failAt));
        // Happens for a line with some confidence that is too slow to cross a limit within the
        // longest projection.
        if (reached.isEmpty())
            out << QStringLiteral("The %1 is not projected to reach a limit, %2")
                       .arg(figure, confidence);
        else
            out << QStringLiteral("Projected to reach %1, %2")
                       .arg(reached.join(QStringLiteral(" and ")), confidence);
    };
    say(QStringLiteral("slope"), life.slope);
    say(QStringLiteral("offset"), life.offset);
    return out;
}
