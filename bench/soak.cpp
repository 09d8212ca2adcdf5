// SPDX-License-Identifier: GPL-3.0-or-later
// A day of the program at one cycle a second, compressed: every channel on,
// plotting on, a row logged each second, over a scripted port whose modules
// fail now and then. The set clock and the port's own clock stand in for the
// day, so the reply wait and the timers cost nothing. The program handles
// each fault itself, with scripted boxes; a channel that switches itself off
// is switched on again, as an operator would. Prints "name: value" lines;
// exits 1 when the messages or the log rows are not what the day should give.
// An argument runs that many days instead; from the second day on the graph's
// history is full, so any growth after the first day is the program's own.
// The log rows go to a real file, but without the disk sync each would cost:
// a compressed day's rows would outrun any disk's syncs and pile up in the
// writer's queue (the disk's own speed is bench_logging's). The writer is
// waited for with the events, once a simulated minute, so at most a
// minute's rows are ever in flight.
//
//     bench_soak [DAYS]
#include "app/monitor.h"
#include "benchutil.h"
#include "controls.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "link/seriallink.h"
#include "logging/logger.h"
#include "measure/polling.h"
#include "scripteddialogs.h"
#include "syncwait.h"
#include "ui/logging/loggingcommands.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int DaySeconds = 24 * 60 * 60;
constexpr int HourSeconds = 60 * 60;
constexpr int FaultEverySeconds = 3 * 60;
// Events are handled (the queued replot drawn, the window repainted) once a
// simulated minute; every second would make the day take hours of wall time.
constexpr int EventsEverySeconds = 60;
constexpr int LogPosition1s = 6; // the interval list's "1"

qsizetype lineCount(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : -1;
}

enum class Fault
{
    Silence,  // no byte at all
    Question, // the module's "?" answer
    Short,    // a frame with an empty field
};

// The five modules, each with a value that drifts over the day, and at most
// one fault waiting for the next command to its address.
struct Modules
{
    int second = 0;
    char faultAddress = 0;
    Fault fault = Fault::Silence;

    QByteArray operator()(const QByteArray &command)
    {
        if (command.size() != 5)
            return {};
        const char address = command.at(1);
        if (address == faultAddress) {
            faultAddress = 0;
            switch (fault) {
            case Fault::Silence:
                return {};
            case Fault::Question:
                return QByteArray("?") + address + '\r';
            case Fault::Short:
                return "*+\r";
            }
        }
        const double t = second;
        double v = 0;
        switch (address) {
        case '1':
            v = 21.5 + 2 * std::sin(t / 5000.0);
            break;
        case '2':
            v = 22.5 + 2 * std::sin(t / 7000.0);
            break;
        case '3':
            v = 23.5 + 2 * std::sin(t / 9000.0);
            break;
        case '5':
            v = 1000 + 400 * std::sin(t / 600.0);
            break;
        case '6':
            v = 2800 + 150 * std::sin(t / 900.0);
            break;
        default:
            return {};
        }
        return QString::asprintf("*%+09.2f\r", v).toLatin1();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int cycles = days * DaySeconds;
    QTemporaryDir logDir;
    if (!logDir.isValid())
        return 1;

    WindowFixture f{QString(), WindowFixture::StartLater};
    FakeSerialComm &comm = f.comm;
    ScriptedDialogs &dialogs = f.dialogs;
    FakeClock &clock = f.clock;
    Monitor &monitor = f.monitor;
    Modules modules;
    comm.setResponder([&](const QByteArray &c) { return modules(c); });
    clock.current = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0));
    monitor.link().setWait([&](std::chrono::milliseconds ms) { comm.advance(ms); });
    monitor.start();
    (&monitor.timer(MonitorTimer::Read))->stop(); // cycles and ticks are run by hand below

    const char *channels[] = {"cwbFlow", "cwbPh", "cwbTherm"};
    for (const char *name : channels)
        control<TwoStateButton>(monitor.window(), name)->setValue(true);
    control<TwoStateButton>(monitor.window(), "cwPlot")->setValue(true);
    (&monitor.timer(MonitorTimer::Plot))->stop();

    Logger &logger = monitor.logger();
    logger.setSync([](int, QString *) { return true; });
    logger.chooseFile(logDir.filePath(QStringLiteral("soak.log")));
    if (!LoggingCommands(logger, dialogs).start(Logger::FileChoice::Overwrite, LogPosition1s))
        return 1;
    logger.tmrLogger()->stop();
    const qsizetype headerLines = lineCount(logger.fileName());

    const char faultAddresses[] = {'5', '6', '1', '2', '3'};
    const Fault faultKinds[] = {Fault::Silence, Fault::Question, Fault::Short};
    int faults = 0;
    int toldFaults = 0; // silence and "?" are told; an empty field is not
    int switchedOn = 0;
    double rssAfterHour = 0;
    double rssAfterDay = 0;
    double rssBeforeLastDay = 0;

    QElapsedTimer wall;
    wall.start();
    for (int s = 1; s <= cycles; ++s) {
        modules.second = s;
        clock.current = clock.current.addSecs(1);
        if (s % FaultEverySeconds == 0) {
            modules.faultAddress = faultAddresses[faults % 5];
            modules.fault = faultKinds[faults % 3];
            if (modules.fault != Fault::Short)
                ++toldFaults;
            ++faults;
        }
        cycle(monitor.poller());
        for (const char *name : channels) {
            auto *button = control<TwoStateButton>(monitor.window(), name);
            if (!button->value()) {
                button->setValue(true);
                ++switchedOn;
            }
        }
        monitor.PlotTick();
        logger.tick();
        if (s % EventsEverySeconds == 0) {
            logger.waitForRows();
            comm.forgetSent();
            QCoreApplication::processEvents();
        }
        if (s == HourSeconds)
            rssAfterHour = rssMb();
        if (s == DaySeconds)
            rssAfterDay = rssMb();
        if (s == cycles - DaySeconds)
            rssBeforeLastDay = rssMb();
    }
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double rssEnd = rssMb();
    logger.close();
    const qsizetype rows = lineCount(logger.fileName()) - headerLines;

    std::printf("soak_cycles: %d\n", cycles);
    std::printf("soak_rss_growth_mb: %.1f\n", rssEnd - rssAfterHour);
    if (days > 1) {
        std::printf("soak_rss_growth_after_day1_mb: %.1f\n", rssEnd - rssAfterDay);
        std::printf("soak_rss_growth_last_day_mb: %.1f\n", rssEnd - rssBeforeLastDay);
    }
    std::printf("soak_seconds: %.1f\n", seconds);
    std::printf("soak_log_rows: %lld\n", static_cast<long long>(rows));
    std::printf("soak_messages: %lld\n", static_cast<long long>(dialogs.messages.size()));
    std::printf("soak_faults: %d\n", faults);
    std::printf("soak_switched_on_again: %d\n", switchedOn);
    return rows == cycles && dialogs.messages.size() == toldFaults ? 0 : 1;
}
