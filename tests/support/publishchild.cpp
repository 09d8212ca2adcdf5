// SPDX-License-Identifier: GPL-3.0-or-later
// A publishing program for the tests that end it: publishchild PORT STATION
// QUEUEFOLDER publishes a cycle every 100 ms to 127.0.0.1:PORT until killed;
// with a fifth argument "quit" it instead ends as soon as it is connected,
// letting go of its publisher and leaving the event loop at once.
#include "publish/publisher.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && !(args.size() == 5 && args[4] == QLatin1String("quit")))
        return 2;
    PublishOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = args[1].toInt();
    o.station = args[2];
    o.queueFolder = args[3];
    auto publisher = std::make_unique<Publisher>(o, nullptr);
    if (args.size() == 5) {
        QObject::connect(publisher.get(), &Publisher::statusChanged, &app,
                         [&](const PublishStatus &s) {
                             if (s.state != PublishStatus::State::Connected)
                                 return;
                             // Not inside the publisher's own signal.
                             QTimer::singleShot(0, &app, [&] {
                                 publisher.reset();
                                 QCoreApplication::quit();
                             });
                         });
    }
    publisher->start();
    int n = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!publisher)
            return;
        CycleReadings c;
        c.at = QDateTime::currentDateTimeUtc();
        c[Quantity::Therm1] = 20 + (n++ % 10) / 10.0;
        publisher->readingAccepted(Quantity::Therm1, *c[Quantity::Therm1]);
        publisher->cycleFinished(c);
    });
    tick.start(100);
    return app.exec();
}
