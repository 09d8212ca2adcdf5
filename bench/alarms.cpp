// SPDX-License-Identifier: GPL-3.0-or-later
// Alarms: what a reading costs the evaluator with every limit the model
// takes defined, a raise to its event at a subscriber over a real mosquitto,
// the journal's bytes per transition over a simulated week, and opening the
// alarm list after that week. Prints "name: value" lines.
#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"
#include "app/alarmpayloads.h"
#include "benchutil.h"
#include "fakeclock.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/publisher.h"
#include "publish/topics.h"
#include "ui/alarms/alarmlistwindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Every limit the definitions take: four on each quantity an alarm may be
// set on, 10 apart, with deadbands and delays.
AlarmDefinitions everyLimit()
{
    AlarmDefinitions defs;
    for (const QuantitySpec &q : Quantities) {
        if (!q.alarmable)
            continue;
        const AlarmLimit sides[] = {AlarmLimit::HH, AlarmLimit::H, AlarmLimit::L, AlarmLimit::LL};
        const double at[] = {40, 30, 20, 10};
        for (int i = 0; i < 4; ++i)
            defs.limits.append(
                {q.quantity, sides[i], at[i], 1, 2s, 2s, AlarmPriority(i % 3), i == 0});
    }
    return defs;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(folder + QStringLiteral("/bench_alarms-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(folder));
        return 1;
    }

    // Evaluation: readings wandering across the limits so that alarms come
    // and go. Once at 10 000 a second of fake time, once on the system's
    // clock as the program runs it (real time: the delays seldom run out).
    for (const bool fake : {true, false}) {
        FakeClock fakeClock;
        fakeClock.current = QDateTime(QDate(2027, 3, 1), QTime(0, 0), Qt::UTC);
        SystemClock systemClock;
        AlarmEngine engine(fake ? static_cast<const Clock &>(fakeClock) : systemClock);
        const AlarmDefinitions defs = everyLimit();
        engine.setDefinitions(defs);
        long transitions = 0;
        QObject::connect(&engine, &AlarmEngine::transition, [&] { ++transitions; });
        std::vector<Quantity> alarmable;
        for (const QuantitySpec &q : Quantities) {
            if (q.alarmable)
                alarmable.push_back(q.quantity);
        }
        // The total's limits judge its last 3600 readings: an hour of it at
        // 25 L/h first, so its readings below are judged.
        double total = 0;
        for (int s = 0; s <= 3600; ++s) {
            if (fake)
                fakeClock.current = fakeClock.current.addSecs(1);
            total += 25.0 / 3600;
            engine.readingAccepted(Quantity::TotalLiters, total);
        }
        constexpr int Readings = 2'000'000;
        const double t0 = threadCpuMs();
        for (int i = 0; i < Readings; ++i) {
            if (fake && i % 10 == 0)
                fakeClock.current = fakeClock.current.addMSecs(1);
            const Quantity q = alarmable[std::size_t(i) % alarmable.size()];
            // 0 to 50 and back over 20 000 readings; the total grows.
            const int phase = (i / 7) % 20'000;
            const double v = (phase < 10'000 ? phase : 20'000 - phase) / 200.0;
            if (q == Quantity::TotalLiters) {
                total += 25.0 / 3600 / 1000;
                engine.readingAccepted(q, total);
            } else {
                engine.readingAccepted(q, v);
            }
        }
        const double cpuMs = threadCpuMs() - t0;
        if (fake) {
            std::printf("alarm_limits_defined: %lld\n", static_cast<long long>(defs.limits.size()));
            std::printf("alarm_eval_us_per_reading: %.4f\n", cpuMs * 1000.0 / Readings);
            std::printf("alarm_eval_transitions: %ld\n", transitions);
        } else {
            std::printf("alarm_eval_us_per_reading_system_clock: %.4f\n",
                        cpuMs * 1000.0 / Readings);
            std::printf("alarm_eval_transitions_system_clock: %ld\n", transitions);
        }
    }

    // Raise to the event at a subscriber, through the queue on disk.
    {
        MqttBroker broker;
        if (!broker.start()) {
            std::fprintf(stderr, "cannot start mosquitto\n");
            return 1;
        }
        MqttSubscriber plant;
        plant.subscribe(broker.port(), {QStringLiteral("qev/bench/alarm")});
        PublishOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = broker.port();
        o.station = QStringLiteral("bench");
        o.queueFolder = dir.filePath(QStringLiteral("queue"));
        Publisher publisher(o, nullptr);
        publisher.start();
        waitFor([&] { return publisher.status().state == PublishStatus::State::Connected; }, 10000);
        SystemClock clock;
        AlarmEngine engine(clock);
        AlarmDefinitions defs;
        defs.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0, 0s, 0s, AlarmPriority::High, false}};
        engine.setDefinitions(defs);
        QObject::connect(&engine, &AlarmEngine::transition, [&](const AlarmTransition &t) {
            publisher.publishAlarmEvent(t.at, AlarmPayloads::eventJson(t));
        });
        std::vector<double> ms;
        for (int i = 0; i < 300; ++i) {
            const int before = plant.count(QStringLiteral("qev/bench/alarm"));
            const long long t0 = monotonicNs();
            engine.readingAccepted(Quantity::Ph, 9);
            if (!waitFor([&] { return plant.count(QStringLiteral("qev/bench/alarm")) > before; },
                         5000)) {
                std::fprintf(stderr, "event %d never arrived\n", i);
                return 1;
            }
            ms.push_back(nsToMs(plant.messages().last().receivedNs - t0));
            engine.readingAccepted(Quantity::Ph, 7); // returned, its event too
            waitFor([&] { return plant.count(QStringLiteral("qev/bench/alarm")) > before + 1; },
                    5000);
        }
        std::printf("alarm_raise_to_published_ms_median: %.3f\n", percentile(ms, 0.5));
        std::printf("alarm_raise_to_published_ms_p99: %.3f\n", percentile(ms, 0.99));
    }

    // A week of a transition a minute, journalled; then the list opened.
    {
        FakeClock clock;
        clock.current = QDateTime(QDate(2027, 3, 1), QTime(0, 0), Qt::UTC);
        AlarmEngine engine(clock);
        engine.setDefinitions(everyLimit());
        AlarmJournal journal(dir.filePath(QStringLiteral("journal")));
        long rows = 0;
        QObject::connect(&engine, &AlarmEngine::transition, [&](const AlarmTransition &t) {
            journal.append(t);
            ++rows;
        });
        for (int minute = 0; rows < 7 * 24 * 60; ++minute) {
            clock.current = clock.current.addSecs(60);
            // Over the limit, back, acknowledged: a transition each minute.
            switch (minute % 3) {
            case 0:
                engine.readingAccepted(minute % 2 ? Quantity::Ph : Quantity::Therm1,
                                       minute % 2 ? 35 : 5);
                clock.current = clock.current.addSecs(3);
                engine.tick();
                break;
            case 1:
                engine.readingAccepted(minute % 2 ? Quantity::Therm1 : Quantity::Ph, 25);
                clock.current = clock.current.addSecs(3);
                engine.tick();
                break;
            case 2:
                engine.acknowledgeAll(QStringLiteral("operator"));
                break;
            }
        }
        qint64 bytes = 0;
        for (const QFileInfo &f : QDir(journal.folder()).entryInfoList(QDir::Files))
            bytes += f.size() - qint64(AlarmJournal::header().size());
        std::printf("alarm_journal_transitions: %ld\n", rows);
        std::printf("alarm_journal_bytes_per_transition: %.1f\n", double(bytes) / double(rows));

        // The list after it, with more transitions to reach 10 000 rows.
        for (int i = 0; rows < 10'000; ++i) {
            clock.current = clock.current.addSecs(60);
            engine.readingAccepted(Quantity::FlowLpm, i % 2 ? 45 : 25);
            clock.current = clock.current.addSecs(3);
            engine.tick();
        }
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            const long long t0 = monotonicNs();
            auto *list = new AlarmListWindow(engine);
            list->show();
            QCoreApplication::processEvents();
            ms.push_back(nsToMs(monotonicNs() - t0));
            delete list;
        }
        std::printf("alarm_list_rows_journalled: %ld\n", rows);
        std::printf("alarm_list_open_ms: %.3f\n", percentile(ms, 0.5));
    }
    return 0;
}
