// SPDX-License-Identifier: GPL-3.0-or-later
// The trend kept over a restart: bytes per trend point in the ring file; a
// full day (86,400 ticks, three points each) read, checked and handed to the
// graph, in all and on the UI thread alone; and the program's start-up over
// a full ring file (and over none, to compare), to the window shown and to
// the day restored, over ten runs of bench_instrument_trend_probe with port
// 1 on the simulator. Prints "name: value" lines.
#include "benchutil.h"
#include "modsimprocess.h"
#include "trend/trendring.h"
#include "ui/main/graph.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int Runs = 10;
constexpr int DayTicks = 24 * 60 * 60;

// A day of ticks a second apart, ending a second ago.
std::vector<TrendTick> day()
{
    std::vector<TrendTick> out(DayTicks);
    const qint64 end = QDateTime::currentMSecsSinceEpoch() - 1000;
    for (int n = 0; n < DayTicks; ++n) {
        TrendTick &t = out[std::size_t(n)];
        for (std::size_t i = 0; i < 3; ++i) {
            t.ms[i] = end - qint64(DayTicks - n) * 1000 + qint64(i);
            // A gap now and then, as a stale value leaves.
            t.kind[i] = n % 600 == 0 ? TrendTick::Kind::Gap : TrendTick::Kind::Point;
            t.value[i] = float(7 + 0.5 * std::sin(n / 900.0) + double(i));
        }
    }
    return out;
}

bool writeFull(const QString &path)
{
    TrendRing ring(path);
    ring.open();
    QString reason;
    if (!ring.append(day(), &reason)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(reason));
        return false;
    }
    return true;
}

struct Marks
{
    double shownMs = 0;
    double restoredMs = 0;
    std::size_t ticks = 0;
};

std::optional<Marks> run(const QString &dataHome)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    probe.setProcessEnvironment(env);
    const long long started = monotonicNs();
    probe.start(QStringLiteral(PROBE_PATH), {});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        std::fprintf(stderr, "probe failed: %s\n", probe.readAllStandardError().constData());
        return std::nullopt;
    }
    Marks m;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2 && f[0] == "shown")
            m.shownMs = nsToMs(f[1].toLongLong() - started);
        else if (f.size() == 3 && f[0] == "restored") {
            m.restoredMs = nsToMs(f[1].toLongLong() - started);
            m.ticks = f[2].toULongLong();
        }
    }
    if (m.shownMs <= 0 || m.restoredMs <= 0)
        return std::nullopt;
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString full = dir.filePath(QStringLiteral("full"));
    const QString ringPath = full + QStringLiteral("/qev/trend.ring");
    if (!writeFull(ringPath))
        return 1;

    const double fileBytes = double(QFileInfo(ringPath).size());
    std::printf("trend_record_bytes: %lld\n", static_cast<long long>(TrendRing::RecordBytes));
    std::printf("trend_bytes_per_point: %.2f\n", double(TrendRing::RecordBytes) / 3);
    std::printf("trend_file_bytes_per_point_full: %.2f\n",
                fileBytes / (3.0 * TrendRing::DefaultCapacity));

    // The day read back: on the writer's thread, the file read and checked
    // and the traces made; on the UI thread, the graph given them and drawn.
    std::vector<double> readMs, uiMs, totalMs;
    for (int i = 0; i < Runs; ++i) {
        const QString copy = dir.filePath(QStringLiteral("copy.ring"));
        QFile::remove(copy);
        QFile::copy(ringPath, copy);
        QElapsedTimer t;
        t.start();
        TrendRing ring(copy);
        const TrendRestore r = trendRestore(ring.open(), QDateTime::currentMSecsSinceEpoch() -
                                                             (DayTicks + 60) * 1000LL);
        const double read = nsToMs(t.nsecsElapsed());
        if (r.ticks != std::size_t(DayTicks) || !r.damage.isEmpty()) {
            std::fprintf(stderr, "read back %zu ticks: %s\n", r.ticks, qPrintable(r.damage));
            return 1;
        }
        Graph graph;
        graph.resize(1000, 400);
        graph.show();
        graph.redrawNow();
        QElapsedTimer u;
        u.start();
        for (std::size_t k = 0; k < 3; ++k)
            graph.restore(static_cast<Graph::Trace>(k), r.traces[k]);
        graph.redrawNow();
        const double ui = nsToMs(u.nsecsElapsed());
        readMs.push_back(read);
        uiMs.push_back(ui);
        totalMs.push_back(read + ui);
    }
    std::printf("trend_restore_read_ms_median: %.1f\n", percentile(readMs, 0.5));
    std::printf("trend_restore_ui_ms_median: %.1f\n", percentile(uiMs, 0.5));
    std::printf("trend_restore_ms: %.1f\n", percentile(totalMs, 0.5));

    ModsimProcess sim(1);
    if (!sim.start())
        return 1;
    const auto startUps = [](const QString &dataHome, const char *name) {
        std::vector<double> shown, restored;
        for (int i = 0; i < Runs; ++i) {
            const std::optional<Marks> m = run(dataHome);
            if (!m)
                return false;
            shown.push_back(m->shownMs);
            restored.push_back(m->restoredMs);
        }
        std::printf("trend_startup_%s_shown_ms_median: %.1f\n", name, percentile(shown, 0.5));
        std::printf("trend_startup_%s_restored_ms_median: %.1f\n", name, percentile(restored, 0.5));
        return true;
    };
    if (!startUps(dir.filePath(QStringLiteral("empty")), "empty") || !startUps(full, "full_ring"))
        return 1;
    return 0;
}
