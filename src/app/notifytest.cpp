// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifytest.h"

#include "commandline.h"
#include "core/clock.h"
#include "notify/notifyservice.h"
#include "publish/publishoptions.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

// Sends a test message over the notification service and turns the replies into an exit status.
// The settings come from the run's own set or else the store, and unusable ones end it before
// anything is sent. After that the event loop runs until the replies counted reach the number of
// channels, or a timer ends the wait.
void say(std::FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

int runNotifyTest(int &argc, char **argv, const std::optional<NotifyConfig> &forRun)
{
    QCoreApplication app(argc, argv);
    NotifyConfig config;
    if (forRun) {
        config = *forRun;
    } else {
        const NotifyConfigResult r = NotifySettings::load(Settings()).resolve();
        if (!r.config) {
            say(stderr, QStringLiteral("qev: notifications: %1\n").arg(r.error));
            return CommandLineExit::Usage;
        }
        config = *r.config;
    }
    int expected = 0;
    // A recipient with both an e-mail and a push address counts twice, one with neither not at
    // all. The loop below ends on this number, so it must match the replies the service reports.
    for (const Recipient &r : config.recipients)
        expected += int(!r.email.isEmpty()) + int(!r.pushUrl.isEmpty());
    if (expected == 0) {
        say(stderr, QStringLiteral("qev: no recipients to send a test message to (Station > "
                                   "Notifications...).\n"));
        return CommandLineExit::Usage;
    }
    const QString stored = Settings().value(SettingKeys::Station).toString().trimmed();
    SystemClock clock;
    NotifyService service(clock, QString());
    service.setConfig(config, stored.isEmpty() ? defaultStation() : stored);
    int answered = 0;
    bool allSent = true;
    QObject::connect(
        &service, &NotifyService::tested, &app,
        [&](const QString &destination, bool sent, const QString &reply) {
            say(stdout,
                QStringLiteral("%1: %2%3\n")
                    .arg(destination, sent ? QStringLiteral("sent") : QStringLiteral("not sent"),
                         reply.isEmpty() ? QString() : QStringLiteral(" (") + reply + u')'));
            allSent = allSent && sent;
            // With three channels answering sent, not sent, sent, the second clears allSent and
            // the third ends the loop with 1.
            if (++answered == expected)
                QCoreApplication::exit(allSent ? 0 : 1);
        });
    service.start();
    service.sendTest();
    // curl gives up on each after its own time; this is only the last word.
    QTimer::singleShot(std::chrono::minutes(3), &app, [] {
        say(stderr, QStringLiteral("qev: no answer from the servers.\n"));
        QCoreApplication::exit(1);
    });
    // The handler above holds references to locals of this function, which stay alive while the
    // loop runs here.
    const int status = app.exec();
    service.end();
    return status;
}
