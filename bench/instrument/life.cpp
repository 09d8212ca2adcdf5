// SPDX-License-Identifier: GPL-3.0-or-later
// bench_instrument_life: the projection of every electrode's life over a
// history of 10 000 calibrations (40 electrodes, one record an hour), as
// the projection runs once the history is read: life_projection_ms, the
// median of 21 runs (goal < 50); and, for scale, the same with the history
// file read and parsed first (life_load_and_projection_ms), and the
// suggestion the calibration window asks for from the file's end
// (interval_suggestion_ms).
#include "calibration/calibrationhistory.h"
#include "calibration/electrodelife.h"
#include "calibration/suggestedinterval.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int Records = 10'000;
constexpr int Electrodes = 40;
constexpr int Runs = 21;

CalibrationRecord record(int n)
{
    CalibrationRecord r;
    r.time = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64{n} * 3600);
    r.station = QStringLiteral("tank4");
    r.user = QStringLiteral("operator");
    r.electrode = QStringLiteral("SN-%1").arg(n % Electrodes);
    // Each electrode wearing at its own pace, with some noise.
    const double days = n / 24.0;
    r.slopePercent = 99 - days * 0.01 * (1 + n % Electrodes % 5) + std::sin(n) * 0.3;
    r.electrodeOffsetMv = days * 0.05 + std::cos(n) * 0.5;
    r.offsetMv = r.electrodeOffsetMv * 4.5427;
    r.asFound = AsFoundCheck{QStringLiteral("7.00"), 7.0, 2600.0, 25.0, 7.04, 0.04};
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Work> double timedMs(Work &&work)
{
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<CalibrationRecord> records;
    records.reserve(Records);
    for (int n = 0; n < Records; ++n)
        records.append(record(n));
    const ElectrodeLimits limits;

    std::vector<double> projection;
    qsizetype projected = 0;
    for (int run = 0; run < Runs; ++run)
        projection.push_back(
            timedMs([&] { projected = projectElectrodeLives(records, limits).size(); }));

    QTemporaryDir temp;
    CalibrationHistory history(temp.filePath(QStringLiteral("calibration-history.jsonl")));
    for (CalibrationRecord &r : records)
        if (history.append(r)) {
            std::fprintf(stderr, "the history could not be written\n");
            return 1;
        }
    std::vector<double> loadAndProject, suggestion;
    for (int run = 0; run < 5; ++run) {
        loadAndProject.push_back(timedMs(
            [&] { projected = projectElectrodeLives(history.load().records, limits).size(); }));
        suggestion.push_back(timedMs([&] {
            (void)suggestInterval(history.lastAsFoundErrors(QStringLiteral("SN-7"), 3),
                                  std::chrono::hours{168});
        }));
    }
    std::printf("records: %d\n", Records);
    std::printf("electrodes_projected: %lld\n", static_cast<long long>(projected));
    std::printf("life_projection_ms: %.3f\n", median(projection));
    std::printf("life_load_and_projection_ms: %.1f\n", median(loadAndProject));
    std::printf("interval_suggestion_ms: %.2f\n", median(suggestion));
    return 0;
}
