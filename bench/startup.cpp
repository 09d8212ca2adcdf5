// SPDX-License-Identifier: GPL-3.0-or-later
// Times the program's start-up as an operator meets it, over ten runs
// offscreen with port 1 on the simulator: from asking the system to start the
// process (before the fork, so loading the program and its libraries counts)
// to the main window's first paint done, and to the first polling cycle done.
// The cycle comes one read interval (1 s) after start-up, as in the program.
// Each run is bench_startup_probe, the program with two time marks. Prints
// "name: value" lines.
#include "benchutil.h"
#include "modsimprocess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int Runs = 10;

struct Marks
{
    long long shown = 0;
    long long tick = 0;
};

// One start of the probe; nothing when it failed or left a mark out.
std::optional<Marks> run()
{
    QProcess probe;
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
            m.shown = f[1].toLongLong() - started;
        else if (f.size() == 2 && f[0] == "tick")
            m.tick = f[1].toLongLong() - started;
    }
    if (m.shown <= 0 || m.tick <= 0)
        return std::nullopt;
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir settings; // never the operator's stored calibration
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(settings.filePath(QStringLiteral("data"))));
    ModsimProcess sim(1); // port 1 for every run, opened and closed by each
    if (!settings.isValid() || !sim.start())
        return 1;

    std::vector<double> shown, tick;
    for (int i = 0; i < Runs; ++i) {
        const std::optional<Marks> m = run();
        if (!m)
            return 1;
        shown.push_back(nsToMs(m->shown));
        tick.push_back(nsToMs(m->tick));
    }
    std::printf("startup_runs: %d\n", Runs);
    std::printf("startup_shown_ms_median: %.1f\n", percentile(shown, 0.5));
    std::printf("startup_ms_median: %.1f\n", percentile(tick, 0.5));
    return 0;
}
