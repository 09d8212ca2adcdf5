// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet window over a real mosquitto, with publishers playing N
// stations' topics as the program publishes them: the retained status,
// mode, line, alarms and calibration once, then every second the cycle's
// state and its nine readings (ten messages a second a station), a line
// report every ten seconds.
//
//   bench_fleet [SECONDS]   (each N runs SECONDS, 15 by default)
//
// For N = 50 and 500:
//   fleet_ui_stall_ms_max        the longest a 5 ms timer on the UI thread
//                                came late while the fleet was heard
//   fleet_update_latency_ms_p99  from a cycle's publication (its time) to
//                                the first paint of the table after the
//                                window took it
//   fleet_rss_mb_per_station     resident memory the stations added
//   fleet_messages_per_s_held    a flood of state messages as fast as the
//                                publishers go: what the fleet parsed and
//                                handed to the window, per second
#include "app/alarmpayloads.h"
#include "benchutil.h"
#include "calibration/calibrationpayload.h"
#include "calibration/calibrationrecord.h"
#include "core/clock.h"
#include "fleet/fleetservice.h"
#include "link/linestate.h"
#include "measure/linestatistics.h"
#include "mqttbroker.h"
#include "mqttpublisher.h"
#include "publish/topics.h"
#include "ui/fleet/fleetwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Publishers = 4;

QString stationName(int i)
{
    return QStringLiteral("tank%1").arg(i, 3, 10, QLatin1Char('0'));
}

QByteArray alarmsOf(int i, const QDateTime &now)
{
    QList<AlarmStatus> set;
    if (i % 10 == 0) {
        AlarmStatus a;
        a.tag = QStringLiteral("ph_hh");
        a.description = QStringLiteral("pH HH");
        a.state = AlarmState::ActiveUnacknowledged;
        a.since = now;
        a.value = 9.2;
        a.limit = 9;
        a.priority = AlarmPriority::High;
        set.append(a);
    }
    return AlarmPayloads::activeSetJson(set);
}

CycleReadings cycleOf(int i, long long second, const QDateTime &at)
{
    CycleReadings c;
    c.at = at;
    const double wave = std::sin(double(second + i) / 30.0);
    c[Quantity::Ph] = 7.0 + 0.2 * wave;
    c[Quantity::PhMillivolts] = -12.5 * wave;
    c[Quantity::PhTemp] = 21.0 + wave;
    c[Quantity::Therm1] = 20.5 + wave;
    c[Quantity::Therm2] = 18.25;
    c[Quantity::Therm3] = 22.0 - wave;
    c[Quantity::FlowHz] = 400 + 10 * wave;
    c[Quantity::FlowLpm] = 12.0 + 0.3 * wave;
    c[Quantity::TotalLiters] = 1000.0 + double(second) * 0.2;
    return c;
}

struct Run
{
    int stations;
    double stallMax = 0;
    double latencyP99 = 0;
    double rssPerStation = 0;
    double heldPerS = 0;
    qint64 flooded = 0;
    qint64 floodHeard = 0;
};

Run runFleet(int stations, int seconds)
{
    Run run{stations};
    MqttBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "cannot start mosquitto\n");
        return run;
    }
    SystemClock clock;
    FleetOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = broker.port();
    options.brokerText = broker.url();
    auto service = std::make_unique<FleetService>(options, clock);
    auto window = std::make_unique<FleetWindow>(*service);
    window->show();
    service->start();
    waitFor([&] { return service->connected(); }, 10000);
    waitFor([] { return false; }, 300);
    const double rssBefore = rssMb();

    std::vector<std::unique_ptr<MqttPublisher>> players;
    for (int p = 0; p < Publishers; ++p) {
        players.push_back(std::make_unique<MqttPublisher>());
        if (!players.back()->connect(broker.port())) {
            std::fprintf(stderr, "a publisher cannot connect\n");
            return run;
        }
    }
    const auto player = [&](int i) -> MqttPublisher & { return *players[size_t(i % Publishers)]; };
    LineStatistics line(clock);
    CalibrationRecord calibration;
    calibration.time = QDateTime::currentDateTimeUtc().addDays(-2);
    calibration.slopePercent = 98.7;
    calibration.offsetMv = 3.2;
    calibration.electrode = QStringLiteral("E-1234");
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < stations; ++i) {
        const QString s = stationName(i);
        MqttPublisher &p = player(i);
        p.publish(Topics::statusTopic(s), Topics::Online, true);
        p.publish(Topics::stationTopic(s, Topics::ModeLevel), "unattended", true);
        p.publish(Topics::stationTopic(s, Topics::LineLevel), line.json(LineState::Open), true);
        p.publish(Topics::stationTopic(s, Topics::AlarmsLevel), alarmsOf(i, start), true);
        p.publish(Topics::stationTopic(s, CalibrationLevel),
                  calibrationPayload(calibration, QByteArray()), true);
    }

    // Lateness of a 5 ms beat on the UI thread.
    std::vector<double> late;
    QElapsedTimer beat;
    QTimer beats;
    beats.setTimerType(Qt::PreciseTimer);
    beats.setInterval(5);
    QObject::connect(&beats, &QTimer::timeout, [&] {
        if (beat.isValid())
            late.push_back(std::max(0.0, double(beat.nsecsElapsed()) / 1e6 - 5.0));
        beat.start();
    });
    // Publication to paint: the cycles the window took wait for its next paint.
    std::vector<double> latency;
    std::vector<qint64> waiting;
    bool measuring = false;
    QObject::connect(service.get(), &FleetService::stationsChanged,
                     [&](const QStringList &changed) {
                         if (!measuring)
                             return;
                         for (const QString &s : changed)
                             if (const FleetTrend *t = service->trend(s); t && !t->points().empty())
                                 waiting.push_back(t->points().back().atMs);
                     });
    QObject::connect(window.get(), &FleetWindow::painted, [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 at : waiting)
            latency.push_back(double(now - at));
        waiting.clear();
    });

    // Each station's cycle at its own moment of the second.
    QElapsedTimer elapsed;
    elapsed.start();
    long long sent = 0;
    const long long total = (long long)seconds * stations;
    QTimer pace;
    pace.setInterval(2);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const long long due = std::min(total, elapsed.elapsed() * stations / 1000);
        for (; sent < due; ++sent) {
            const int i = int(sent % stations);
            const long long second = sent / stations;
            const QString s = stationName(i);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const CycleReadings c = cycleOf(i, second, now);
            MqttPublisher &p = player(i);
            for (std::size_t q = 0; q < QuantityCount; ++q)
                p.publish(Topics::quantityTopic(s, static_cast<Quantity>(q)),
                          *Topics::payloadNumber(*c.values[q]), false, 0);
            p.publish(Topics::stateTopic(s), Topics::stateJson(c), false, 0);
            if (second % 10 == 9)
                p.publish(Topics::stationTopic(s, Topics::LineLevel), line.json(LineState::Open),
                          true);
        }
    });
    // The first seconds fill the table; the figures come from the rest.
    waitFor([&] { return service->stations().size() == stations; }, 30000);
    pace.start();
    waitFor([&] { return elapsed.elapsed() > 3000; }, 10000);
    measuring = true;
    beats.start();
    waitFor([&] { return sent >= total; }, seconds * 1000 + 30000);
    waitFor([] { return false; }, 1000);
    beats.stop();
    pace.stop();
    measuring = false;
    run.stallMax = late.empty() ? 0 : percentile(late, 1.0);
    run.latencyP99 = latency.empty() ? 0 : percentile(latency, 0.99);
    run.rssPerStation = (rssMb() - rssBefore) / stations;

    // The flood: state messages as fast as the publishers take them.
    const qint64 heardBefore = service->messagesHeard();
    const int flood = 200000;
    QElapsedTimer floodTime;
    floodTime.start();
    qint64 lastHeard = heardBefore;
    qint64 lastChangeNs = 0;
    QObject::connect(service.get(), &FleetService::stationsChanged, [&] {
        if (service->messagesHeard() != lastHeard) {
            lastHeard = service->messagesHeard();
            lastChangeNs = floodTime.nsecsElapsed();
        }
    });
    const QDateTime at = QDateTime::currentDateTimeUtc();
    for (int k = 0; k < flood; ++k) {
        const int i = k % stations;
        player(i).publish(Topics::stateTopic(stationName(i)),
                          Topics::stateJson(cycleOf(i, k / stations, at)), false, 0);
        if (k % 2000 == 0)
            QCoreApplication::processEvents();
    }
    // Until nothing more comes for a second.
    waitFor([&] { return floodTime.nsecsElapsed() - lastChangeNs > 1'000'000'000LL; }, 120000);
    run.flooded = flood;
    run.floodHeard = lastHeard - heardBefore;
    run.heldPerS = lastChangeNs > 0 ? double(run.floodHeard) / (double(lastChangeNs) / 1e9) : 0;
    window.reset();
    service.reset();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 15;
    std::printf("seconds: %d\n", seconds);
    for (int n : {50, 500}) {
        const Run r = runFleet(n, seconds);
        std::printf("stations: %d\n", n);
        std::printf("fleet_ui_stall_ms_max: %.2f\n", r.stallMax);
        std::printf("fleet_update_latency_ms_p99: %.1f\n", r.latencyP99);
        std::printf("fleet_rss_mb_per_station: %.3f\n", r.rssPerStation);
        std::printf("fleet_messages_per_s_held: %.0f\n", r.heldPerS);
        std::printf("flood_published: %lld\n", (long long)r.flooded);
        std::printf("flood_heard: %lld\n", (long long)r.floodHeard);
        std::fflush(stdout);
    }
    return 0;
}
