// SPDX-License-Identifier: GPL-3.0-or-later
// bench_history [FOLDER]: 10 000 calibration records appended one at a time
// (each synced, as a Save does), the chain verified, and the history window
// opened over them. FOLDER: where the history goes (a temporary folder).
#include "benchutil.h"
#include "calibration/calibrationhistory.h"
#include "scripteddialogs.h"
#include "ui/calibration/historywindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int Records = 10'000;

CalibrationRecord record(int n)
{
    CalibrationRecord r;
    r.time = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64{n} * 3600);
    r.station = QStringLiteral("tank4");
    r.user = QStringLiteral("operator");
    r.electrode = QStringLiteral("SN-%1").arg(n % 4);
    r.oldOffset = 2.5777;
    r.oldSlope = 4.5427;
    r.newOffset = 2.58 + (n % 50) / 10000.0;
    r.newSlope = 4.4 + (n % 30) / 1000.0;
    r.calDate = r.time.date().toString(Qt::ISODate);
    r.fromBuffers = true;
    r.points = {{QStringLiteral("7.00"), 7.0, 7.0, 2600.0 + n % 7, 25.0,
                 QStringLiteral("thermistor 1"), 0.3},
                {QStringLiteral("4.01"), 4.01, 4.008, 1821.2 + n % 5, 25.0,
                 QStringLiteral("thermistor 1"), 0.25},
                {QStringLiteral("10.01"), 10.01, 10.012, 3380.5 + n % 3, 25.0,
                 QStringLiteral("thermistor 1"), 0.28}};
    r.fitSlopePercent = 96.9;
    r.fitOffsetMv = 22.3;
    r.worstResidualPh = 0.012;
    r.slopePercent = r.newSlope / 4.5427 * 100;
    r.offsetMv = (r.newOffset - 2.5777) * 1000;
    r.electrodeOffsetMv = r.offsetMv / 4.5427;
    r.asFound = AsFoundCheck{QStringLiteral("7.00"), 7.0, 2600.0, 25.0, 7.04, 0.04};
    r.note = n % 10 == 0 ? QStringLiteral("Junction cleaned") : QString();
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const QString fileName = folder + QStringLiteral("/calibration-history.jsonl");
    QFile::remove(fileName);

    std::vector<double> appendMs;
    appendMs.reserve(Records);
    {
        CalibrationHistory history(fileName);
        for (int i = 0; i < Records; ++i) {
            CalibrationRecord r = record(i);
            QElapsedTimer t;
            t.start();
            if (const std::optional<QString> why = history.append(r)) {
                std::fprintf(stderr, "bench_history: %s\n", why->toLocal8Bit().constData());
                return 1;
            }
            appendMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();

    // The best of three: the file is in the page cache after the first.
    double verifyS = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const ChainCheck c = CalibrationHistory(fileName).verify();
        verifyS = std::min(verifyS, static_cast<double>(t.nsecsElapsed()) / 1e9);
        if (c.state != ChainCheck::State::Intact || c.records != Records) {
            std::fprintf(stderr, "bench_history: the chain is not intact\n");
            return 1;
        }
    }
    // Read, checked and every record parsed, as the history window does.
    double loadS = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        (void)CalibrationHistory(fileName).load();
        loadS = std::min(loadS, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }

    // What start-up reads: the chain checked, the last records parsed.
    double latestMs = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        (void)CalibrationHistory(fileName).latest(QStringLiteral("SN-1"));
        latestMs = std::min(latestMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    ScriptedDialogs dialogs;
    CalibrationHistory history(fileName);
    QElapsedTimer open;
    open.start();
    auto *window = new HistoryWindow(history, dialogs, QStringLiteral("SN-1"));
    window->show();
    QCoreApplication::processEvents(); // laid out and painted
    const double openMs = static_cast<double>(open.nsecsElapsed()) / 1e6;
    delete window;

    std::printf("history_records: %d\n", Records);
    std::printf("history_bytes_per_record: %.0f\n", static_cast<double>(bytes.size()) / Records);
    std::printf("history_append_ms_median: %.3f\n", percentile(appendMs, 0.5));
    std::printf("history_append_ms_p99: %.3f\n", percentile(appendMs, 0.99));
    std::printf("history_append_ms_max: %.3f\n", percentile(appendMs, 1.0));
    // Read and every hash checked, as --verify-history does it.
    std::printf("history_verify_records_per_s: %.0f\n", Records / verifyS);
    std::printf("history_load_records_per_s: %.0f\n", Records / loadS);
    std::printf("history_startup_check_ms: %.1f\n", latestMs);
    std::printf("history_window_open_ms: %.1f\n", openMs);
    return 0;
}
