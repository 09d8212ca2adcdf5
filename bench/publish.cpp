// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing over a real mosquitto started on 127.0.0.1 at a free port:
// reading accepted to a subscriber's receipt, a day of queued state messages
// drained after an outage, the queue's bytes per message, and the UI
// thread's worst lateness with the broker there and with it away, and while
// the operator switches brokers away from one that is gone. The queue
// goes in a temporary folder under FOLDER (default: the current folder,
// usually a real disk). Prints "name: value" lines.
#include "benchutil.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/diskqueue.h"
#include "publish/publisher.h"
#include "publish/topics.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

PublishOptions options(int port, const QString &station, const QString &queue)
{
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.station = station;
    o.queueFolder = queue;
    return o;
}

// The worst lateness of a 5 ms timer on this thread while cycles with every
// quantity go to the publisher (if any) ten times a second.
double worstLatenessMs(Publisher *publisher, int ms)
{
    double worst = 0;
    long long last = monotonicNs();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const long long now = monotonicNs();
        worst = std::max(worst, nsToMs(now - last) - 5);
        last = now;
    });
    int n = 0;
    QTimer cycles;
    QObject::connect(&cycles, &QTimer::timeout, [&] {
        CycleReadings c;
        c.at = QDateTime::currentDateTimeUtc();
        for (std::size_t i = 0; i < QuantityCount; ++i) {
            c.values[i] = 20 + (n % 100) / 100.0;
            if (publisher)
                publisher->readingAccepted(static_cast<Quantity>(i), *c.values[i]);
        }
        ++n;
        if (publisher)
            publisher->cycleFinished(c);
    });
    probe.start(5);
    cycles.start(100);
    waitFor([] { return false; }, ms);
    return worst;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(folder + QStringLiteral("/bench_publish-XXXXXX"));
    MqttBroker broker;
    if (!dir.isValid() || !broker.start()) {
        std::fprintf(stderr, "cannot make a folder in %s or start mosquitto\n", qPrintable(folder));
        return 1;
    }

    // Latency: one reading at a time, each waited for at the subscriber.
    {
        MqttSubscriber dashboard;
        dashboard.subscribe(broker.port(), {QStringLiteral("qev/lat/therm1")});
        Publisher publisher(options(broker.port(), QStringLiteral("lat"), dir.filePath("lat")),
                            nullptr);
        publisher.start();
        waitFor([&] { return publisher.status().state == PublishStatus::State::Connected; }, 10000);
        std::vector<double> ms;
        for (int i = 0; i < 1000; ++i) {
            const double value = 10 + i / 100.0;
            const QByteArray expected = *Topics::payloadNumber(value);
            const long long t0 = monotonicNs();
            publisher.readingAccepted(Quantity::Therm1, value);
            if (!waitFor([&] { return dashboard.last("qev/lat/therm1") == expected; }, 5000)) {
                std::fprintf(stderr, "reading %d never arrived\n", i);
                return 1;
            }
            const auto msgs = dashboard.messages();
            ms.push_back(nsToMs(msgs.last().receivedNs - t0));
        }
        std::printf("publish_latency_ms_median: %.3f\n", percentile(ms, 0.5));
        std::printf("publish_latency_ms_p99: %.3f\n", percentile(ms, 0.99));
        // A state message is synced to the queue on disk before it goes out.
        MqttSubscriber historian;
        historian.subscribe(broker.port(), {QStringLiteral("qev/lat/state")});
        std::vector<double> stateMs;
        for (int i = 0; i < 200; ++i) {
            CycleReadings c;
            c.at = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL + i, QTimeZone::utc());
            c[Quantity::Ph] = 7;
            const long long t0 = monotonicNs();
            publisher.cycleFinished(c);
            if (!waitFor([&] { return historian.count("qev/lat/state") == i + 1; }, 5000))
                return 1;
            stateMs.push_back(nsToMs(historian.messages().last().receivedNs - t0));
        }
        std::printf("publish_state_latency_ms_p99: %.3f\n", percentile(stateMs, 0.99));
    }

    // A day of state messages queued while the broker was away.
    constexpr int DayMessages = 86400;
    const QString backlog = dir.filePath("day");
    {
        DiskQueue q(backlog);
        q.open();
        q.setSyncEachAppend(false);
        CycleReadings c;
        for (int i = 0; i < DayMessages; ++i) {
            c.at = QDateTime::currentDateTimeUtc().addSecs(i - DayMessages);
            c[Quantity::Ph] = 7.0123 + (i % 100) / 1e4;
            c[Quantity::PhMillivolts] = -12.5 - (i % 10);
            c[Quantity::PhTemp] = 21.25;
            c[Quantity::Therm1] = 21.37;
            c[Quantity::Therm2] = 19.5;
            c[Quantity::Therm3] = 22.125;
            c[Quantity::FlowHz] = 1234.5;
            c[Quantity::FlowLpm] = 2.47;
            c[Quantity::TotalLiters] = 12345.67 + i / 100.0;
            q.append(c.at.toMSecsSinceEpoch(), Topics::stateJson(c));
        }
        q.sync();
        std::printf("publish_queue_bytes_per_msg: %.1f\n", double(q.bytesOnDisk()) / DayMessages);
    }
    {
        MqttSubscriber historian;
        historian.subscribe(broker.port(), {QStringLiteral("qev/day/state")});
        Publisher publisher(options(broker.port(), QStringLiteral("day"), backlog), nullptr);
        const long long t0 = monotonicNs();
        publisher.start();
        if (!waitFor([&] { return historian.count("qev/day/state") == DayMessages; }, 600000)) {
            std::fprintf(stderr, "the backlog did not drain: %d\n",
                         historian.count("qev/day/state"));
            return 1;
        }
        const double s = nsToMs(historian.messages().last().receivedNs - t0) / 1e3;
        std::printf("publish_backlog_drain_s: %.2f\n", s);
        std::printf("publish_backlog_drain_msgs_per_s: %.0f\n", DayMessages / s);
    }

    // The UI thread with publishing on: broker there, then away; and the
    // same thread with nothing to publish, for the machine's own share.
    std::printf("publish_ui_worst_lateness_ms_off: %.2f\n", worstLatenessMs(nullptr, 5000));
    {
        Publisher publisher(options(broker.port(), QStringLiteral("ui"), dir.filePath("ui")),
                            nullptr);
        publisher.start();
        waitFor([&] { return publisher.status().state == PublishStatus::State::Connected; }, 10000);
        std::printf("publish_ui_worst_lateness_ms_connected: %.2f\n",
                    worstLatenessMs(&publisher, 5000));
        broker.stop();
        std::printf("publish_ui_worst_lateness_ms_broker_away: %.2f\n",
                    worstLatenessMs(&publisher, 5000));
        const long long t0 = monotonicNs();
        publisher.finish();
        waitFor([&] { return publisher.isFinished(); }, 5000);
        std::printf("publish_end_ms_broker_away: %.1f\n", nsToMs(monotonicNs() - t0));
    }

    // Ten broker switches, each away from a broker that is gone: killed
    // while connected, or a port with nothing listening. A 2 ms heartbeat on
    // this thread runs through each switch and the half second after it;
    // starting and killing mosquitto (which the rig waits for) stay outside.
    {
        MqttBroker spare;
        if (!spare.start())
            return 1;
        const QString queue = dir.filePath(QStringLiteral("switch"));
        auto publisher = std::make_unique<Publisher>(
            options(spare.port(), QStringLiteral("sw"), queue), nullptr);
        publisher->start();
        waitFor([&] { return publisher->status().state == PublishStatus::State::Connected; },
                10000);
        double worst = 0;
        long long last = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const long long now = monotonicNs();
            worst = std::max(worst, nsToMs(now - last) - 2);
            last = now;
        });
        for (int i = 0; i < 10; ++i) {
            const bool toNothing = i % 2 == 0;
            if (toNothing)
                spare.kill(); // the connected broker dies; its port stays empty
            else if (!spare.start())
                return 1;
            last = monotonicNs();
            beat.start(2);
            publisher = std::make_unique<Publisher>(
                options(spare.port(), QStringLiteral("sw"), queue), nullptr);
            publisher->start();
            if (!toNothing)
                waitFor(
                    [&] { return publisher->status().state == PublishStatus::State::Connected; },
                    10000);
            waitFor([] { return false; }, 500);
            beat.stop();
        }
        std::printf("publish_switch_ui_stall_ms_max: %.2f\n", worst);
    }
    return 0;
}
