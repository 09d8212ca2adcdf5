// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications that cannot be delivered yet, for the kill test: puts COUNT
// messages in the outbox under FOLDER for a mail server at URL that is not
// there, says "queued" once all are on disk, and waits to be killed.
#include "core/clock.h"
#include "notify/notifyservice.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    SystemClock clock;
    NotifyService service(clock, args.at(1));
    NotifyConfig c;
    c.mail.url = args.at(2);
    c.mail.from = QStringLiteral("tank4@plant.example");
    Recipient r;
    r.name = QStringLiteral("night");
    r.email = QStringLiteral("night@plant.example");
    c.recipients << r;
    service.setConfig(c, QStringLiteral("tank4"));
    service.start();
    const int count = args.at(3).toInt();
    bool told = false;
    QObject::connect(&service, &NotifyService::statusChanged, [&](const NotifyStatus &s) {
        if (!told && s.waiting == count) {
            told = true;
            std::printf("queued\n");
            std::fflush(stdout);
        }
    });
    for (int i = 1; i <= count; ++i) {
        OutMessage m;
        m.created = QDateTime::currentDateTimeUtc();
        m.recipient = r.name;
        m.address = r.email;
        m.subject = QStringLiteral("message %1").arg(i);
        m.body = QStringLiteral("body %1").arg(i);
        emit service.notifier().messageReady(m);
    }
    return app.exec();
}
