// SPDX-License-Identifier: GPL-3.0-or-later
// The program counting an electrode's usage over the simulator until it is
// killed: "counted S" after each cycle (the seconds of service counted so
// far), "synced S" each time the usage file was written (what it holds).
// argv[1]: the settings folder; XDG_DATA_HOME and QEV_COMM1 come from the caller.
#include "calibration/electrodeusage.h"
#include "usagestation.h"

#include <QApplication>
#include <QFile>
#include <QSettings>

#include <cstdio>

namespace {

// With a period whatever the locale the program runs in.
void say(const char *what, double seconds)
{
    std::printf("%s %s\n", what, QByteArray::number(seconds, 'f', 3).constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(f, QSettings::UserScope, QString::fromLocal8Bit(argv[1]));
    const QString serial = QString::fromLocal8Bit(argv[2]);
    UsageStation station(QStringLiteral(PROGRAM_FOLDER), serial);
    StationElectrode &electrode = station.monitor.electrode();
    QObject::connect(&station.monitor.timer(MonitorTimer::Read), &QTimer::timeout, &app, [&] {
        if (const auto u = electrode.usage(serial))
            say("counted", u->serviceSeconds);
    });
    QObject::connect(&electrode, &StationElectrode::synced, &app, [&] {
        QFile f(electrode.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return;
        if (const auto book = parseUsageFile(f.readAll()))
            say("synced", book->value(serial).serviceSeconds);
    });
    return app.exec();
}
