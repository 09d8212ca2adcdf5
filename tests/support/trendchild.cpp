// SPDX-License-Identifier: GPL-3.0-or-later
// The program over a scripted port and a set clock, plotting as fast as it
// can, a second of its clock a tick, until it is killed. Tick i plots the
// values trendChildValues(i) gives; it prints "shown i" after each tick and
// "written N" each time the trend file holds N ticks. The trend file is
// where $XDG_DATA_HOME says; "unattended" as the argument runs it so, and
// every tick is then a gap.
#include "trendchild.h"
#include "app/monitor.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "measure/measurementrecord.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: trendchild attended|unattended ALARMFOLDER\n");
        return 2;
    }
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    dialogs.onMessage = [](const QString &text) {
        std::printf("message %s\n", qPrintable(text));
        std::fflush(stdout);
    };
    FakeClock clock;
    clock.current = TrendChildStart;
    Monitor monitor(
        MonitorSeams{&comm, &dialogs, &clock, QString(), {}, QString::fromLocal8Bit(argv[2])});
    if (qstrcmp(argv[1], "unattended") == 0)
        monitor.setUnattendedForRun();
    QObject::connect(&monitor.trend(), &StationTrend::written, [](quint64 total) {
        std::printf("written %llu\n", static_cast<unsigned long long>(total));
        std::fflush(stdout);
    });
    monitor.start();
    int tick = 0;
    QTimer plotter;
    QObject::connect(&plotter, &QTimer::timeout, [&] {
        const TrendChildValues v = trendChildValues(tick);
        monitor.record().PhValue = v.ph;
        monitor.record().PhTemp = v.temp;
        monitor.record().PhVolts = v.volts;
        monitor.PlotTick();
        std::printf("shown %d\n", tick++);
        std::fflush(stdout);
        clock.current = clock.current.addSecs(1);
    });
    plotter.start(2);
    return QApplication::exec();
}
