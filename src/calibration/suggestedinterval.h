// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// A calibration interval the electrode's own as-found errors argue for:
// an electrode that was still right when it came due three times running
// can go longer, one that had drifted far must come sooner.
struct IntervalSuggestion
{
    enum class Change
    {
        Longer,
        Shorter,
    };
    Change change;
    std::chrono::hours from;
    std::chrono::hours to;
    int checks = 0;        // the as-found errors looked at
    double decidingPh = 0; // the largest error of them (signed)
    // "the last 3 as-found errors are all within ±0.05 pH (largest +0.031 pH)".
    QString why() const;
};

inline constexpr int SuggestionChecks = 3;      // the last as-found errors looked at
inline constexpr double SuggestLongerPh = 0.05; // all within: longer
inline constexpr double SuggestShorterPh = 0.1; // any beyond: shorter

// errors: the electrode's as-found errors in pH, oldest first (the check of
// the calibration under way last). All of the last three within ±0.05 pH: ×1.5,
// at most the longest interval; any of them beyond ±0.1 pH (one is enough):
// ×0.5, at least the shortest. Nothing when neither, or when the interval
// would not change. Errors are judged as shown, to a thousandth.
std::optional<IntervalSuggestion> suggestInterval(const QList<double> &errors,
                                                  std::chrono::hours current);
