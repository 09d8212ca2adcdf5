// SPDX-License-Identifier: GPL-3.0-or-later
// A publishing program for the tests that kill it: publishchild PORT STATION
// QUEUEFOLDER publishes a cycle every 100 ms to 127.0.0.1:PORT until killed.
#include "publish/publisher.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = args[1].toInt();
    o.station = args[2];
    o.queueFolder = args[3];
    Publisher publisher(o, nullptr);
    publisher.start();
    int n = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        CycleReadings c;
        c.at = QDateTime::currentDateTimeUtc();
        c[Quantity::Therm1] = 20 + (n++ % 10) / 10.0;
        publisher.readingAccepted(Quantity::Therm1, *c[Quantity::Therm1]);
        publisher.cycleFinished(c);
    });
    tick.start(100);
    return app.exec();
}
