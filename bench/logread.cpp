// SPDX-License-Identifier: GPL-3.0-or-later
// Reading log files back for review: a log of a million rows at half a second
// (about eleven and a half days, a run a day), written through the logger's
// own format functions into a temporary folder, then read; and a month of
// rows read and made ready to draw (the first picture's data for three
// traces). Prints figures, asserts no time.
//
//   bench_logread [FOLDER]   (default: the system's temporary folder)

#include "loggen.h"

#include "review/logcolumns.h"
#include "review/logreadjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

constexpr qint64 Rows = 1'000'000;
constexpr qint64 MonthRows = 5'184'000; // 30 days at 0.5 s
constexpr int IntervalMs = 500;
constexpr int DrawPixels = 1600;

struct Timed
{
    LogReadResult result;
    double seconds = 0;
    double cpuSeconds = 0; // the machine is shared: what the reading itself took
};

double cpuNow()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

Timed readAndDraw(const QString &file)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuNow();
    LogReadProgress progress;
    Timed t{readLogFile(file, progress), 0};
    if (t.result.columns) {
        const LogColumns &c = *t.result.columns;
        QVector<double> keys;
        QVector<double> values;
        for (LogColumn col : {LogColumn::Therm1, LogColumn::Ph, LogColumn::LitersPerMin})
            c.envelope(col, c.firstTime(), c.lastTime(), DrawPixels, keys, values);
    }
    t.seconds = double(clock.nsecsElapsed()) / 1e9;
    t.cpuSeconds = cpuNow() - cpu;
    return t;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/logread-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/logread-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QDateTime start(QDate(2026, 11, 2), QTime(0, 0));

    const QString million = dir.filePath(QStringLiteral("million.txt"));
    LogGen::writeLog(million, start, IntervalMs, Rows, int(Rows * IntervalMs / 86'400'000) + 1);
    const double fileBytes = double(QFileInfo(million).size());
    // The best of three: the file is in the page cache after the first.
    double best = 1e9;
    double bestCpu = 1e9;
    std::size_t held = 0;
    for (int i = 0; i < 3; ++i) {
        const Timed t = readAndDraw(million);
        if (!t.result.columns || t.result.columns->rowCount() != std::size_t(Rows)) {
            std::fprintf(stderr, "read %lld rows of %lld\n", t.result.summary.rows, Rows);
            return 1;
        }
        best = std::min(best, t.seconds);
        bestCpu = std::min(bestCpu, t.cpuSeconds);
        held = t.result.columns->bytesHeld();
    }
    std::printf("log_read_file_bytes_per_row: %.1f\n", fileBytes / double(Rows));
    std::printf("log_read_rows_per_s: %.0f\n", double(Rows) / best);
    std::printf("log_read_rows_per_cpu_s: %.0f\n", double(Rows) / bestCpu);
    std::printf("log_read_mb_per_s: %.1f\n", fileBytes / best / 1e6);
    std::printf("log_read_bytes_per_row: %.1f\n", double(held) / double(Rows));
    QFile::remove(million);

    const QString month = dir.filePath(QStringLiteral("month.txt"));
    LogGen::writeLog(month, start, IntervalMs, MonthRows, 30);
    std::printf("log_read_month_file_mb: %.1f\n", double(QFileInfo(month).size()) / 1e6);
    const Timed m = readAndDraw(month);
    if (!m.result.columns || m.result.columns->rowCount() != std::size_t(MonthRows)) {
        std::fprintf(stderr, "read %lld month rows of %lld\n", m.result.summary.rows, MonthRows);
        return 1;
    }
    std::printf("log_read_month_s: %.2f\n", m.seconds);
    std::printf("log_read_month_cpu_s: %.2f\n", m.cpuSeconds);
    std::printf("log_read_month_bytes_per_row: %.1f\n",
                double(m.result.columns->bytesHeld()) / double(MonthRows));
    return 0;
}
