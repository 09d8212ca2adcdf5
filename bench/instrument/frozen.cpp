// SPDX-License-Identifier: GPL-3.0-or-later
// The frozen-sensor watch and the notes journal: what a reading costs the
// watch (live values that move each reading, and values that stay put), and
// the notes journal's bytes per note with the append's time. Prints
// "name: value" lines.
#include "../benchutil.h"
#include "alarms/alarmengine.h"
#include "alarms/frozensensors.h"
#include "core/clock.h"
#include "measure/monitormodel.h"
#include "notes/notesjournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

constexpr Quantity Watched[] = {Quantity::PhMillivolts, Quantity::Therm1, Quantity::Therm2,
                                Quantity::Therm3,       Quantity::Ph,     Quantity::FlowLpm};

// Microseconds a reading, over n readings spread over the quantities a cycle
// gives; step: how far each reading moves from the last.
double usPerReading(FrozenSensors &sensors, long n, double step)
{
    const long long t0 = monotonicNs();
    double v = 100;
    for (long i = 0; i < n; ++i) {
        v += (i & 1) ? step : -step * 0.5;
        sensors.readingAccepted(Watched[i % 6], v);
    }
    return static_cast<double>(monotonicNs() - t0) / 1e3 / static_cast<double>(n);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(folder + QStringLiteral("/bench_instrument_notes-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(folder));
        return 1;
    }

    // The watch on the system's clock, as the program runs it.
    SystemClock clock;
    MeasurementRecord record;
    MonitorModel model(record);
    AlarmEngine engine(clock);
    engine.setDefinitions(AlarmDefinitions{}, {}, false);
    FrozenSensors sensors(engine, model, clock);
    constexpr long Readings = 20'000'000;
    usPerReading(sensors, Readings / 10, 0.5); // warm
    const double moving = usPerReading(sensors, Readings, 0.5);
    const double still = usPerReading(sensors, Readings, 0.001);
    std::printf("frozen_eval_us_per_reading: %.4f\n", std::max(moving, still));
    std::printf("frozen_eval_us_per_reading_moving: %.4f\n", moving);
    std::printf("frozen_eval_us_per_reading_still: %.4f\n", still);
    const long long t0 = monotonicNs();
    constexpr int Ticks = 100'000;
    for (int i = 0; i < Ticks; ++i)
        sensors.tick();
    std::printf("frozen_tick_us: %.4f\n",
                static_cast<double>(monotonicNs() - t0) / 1e3 / double(Ticks));

    // Notes as operators write them: a sentence or two, a login name.
    NotesJournal journal(dir.filePath(QStringLiteral("notes")));
    constexpr int Notes = 500;
    const QDateTime start(QDate(2027, 1, 3), QTime(8, 0), Qt::UTC);
    const QString texts[] = {QStringLiteral("fed 20 g flakes"),
                             QStringLiteral("changed 40 l of water, conditioner added"),
                             QStringLiteral("cleaned the pH probe, rinsed with tank water"),
                             QStringLiteral("pump restarted after a power cut")};
    const long long w0 = monotonicNs();
    for (int i = 0; i < Notes; ++i) {
        const QDateTime at = start.addSecs(i * 600);
        if (!journal.append(newNote(at, at.addSecs(30), NoteKind(i % NoteKindCount), texts[i % 4],
                                    QStringLiteral("operator"),
                                    i % 10 == 9
                                        ? QStringLiteral("0b8e1f2c-5a7d-4e3b-9c61-2f4d8a9e7b10")
                                        : QString()))) {
            std::fprintf(stderr, "a note was not written\n");
            return 1;
        }
    }
    const double appendMs = nsToMs(monotonicNs() - w0) / Notes;
    qint64 bytes = 0;
    const QDir notes(dir.filePath(QStringLiteral("notes")));
    for (const QFileInfo &f : notes.entryInfoList({QStringLiteral("*.csv")}, QDir::Files))
        bytes += f.size() - NotesJournal::header().size();
    std::printf("notes_bytes_per_note: %.1f\n", double(bytes) / Notes);
    std::printf("notes_append_ms: %.3f\n", appendMs);
    return 0;
}
