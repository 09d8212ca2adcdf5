// SPDX-License-Identifier: GPL-3.0-or-later
#include "suggestedinterval.h"

#include "electrodelimits.h"
#include "measure/textforms.h"

#include <algorithm>
#include <cmath>

namespace {

// Judges an electrode's latest as-found errors and suggests a longer or shorter calibration
// interval, or nothing. suggestInterval finds the largest of the last errors, compares it in whole
// thousandths of a pH with the two limits, and keeps it with its sign for why() to put into words.
double thousandths(double ph)
{
    return std::round(std::abs(ph) * 1000);
}

} // namespace

QString IntervalSuggestion::why() const
{
    if (change == Change::Longer)
        return QStringLiteral("the last %1 as-found errors are all within ±%2 pH (largest %3 pH)")
            .arg(checks)
            .arg(numberToDecimals(SuggestLongerPh, 2), numberToSignedDecimals(decidingPh, 3));
    return QStringLiteral("an as-found error of %1 pH, of the last %2, is beyond ±%3 pH")
        .arg(numberToSignedDecimals(decidingPh, 3))
        .arg(checks)
        .arg(numberToDecimals(SuggestShorterPh, 1));
}

std::optional<IntervalSuggestion> suggestInterval(const QList<double> &errors,
                                                  std::chrono::hours current)
{
    // With five errors this starts at index 2; with fewer than three it takes them all.
    const QList<double> last = errors.mid(std::max<qsizetype>(0, errors.size() - SuggestionChecks));
    if (last.isEmpty())
        return std::nullopt;
    const double largest = *std::max_element(last.cbegin(), last.cend(), [](double a, double b) {
        return thousandths(a) < thousandths(b);
    });
    IntervalSuggestion s{IntervalSuggestion::Change::Longer, current, current,
                         static_cast<int>(last.size()), largest};
    // One error is enough here, even without three checks: 0.1004 rounds to 100 and is not beyond,
    // 0.101 is.
    if (thousandths(largest) > SuggestShorterPh * 1000) {
        s.change = IntervalSuggestion::Change::Shorter;
        // Halves round up: 25 hours become 13.
        s.to = std::max(ShortestCalibrationInterval, std::chrono::hours{(current.count() + 1) / 2});
    } else if (last.size() == SuggestionChecks && thousandths(largest) <= SuggestLongerPh * 1000) {
        // Rounds up as well: 25 hours become 76 / 2 = 38.
        s.to =
            std::min(LongestCalibrationInterval, std::chrono::hours{(current.count() * 3 + 1) / 2});
    } else {
        return std::nullopt;
    }
    // Happens when the interval already stands at its limit.
    if (s.to == s.from)
        return std::nullopt;
    return s;
}
