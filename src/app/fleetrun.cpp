// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetrun.h"

#include "core/clock.h"
#include "fleet/fleetservice.h"
#include "termination.h"
#include "ui/common/programicon.h"
#include "ui/fleet/fleetwindow.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QProcessEnvironment>

namespace {
const QString FleetOption = QStringLiteral("fleet");
// A station name the checks take; the fleet publishes as no station.
const QString NoStation = QStringLiteral("fleet");
} // namespace

// Takes over only what is needed to reach the broker and log in. The station name, which is there
// just to pass the publishing checks, goes no further than this.
FleetOptions fleetOptionsOf(const PublishOptions &o)
{
    FleetOptions f;
    f.host = o.host;
    f.port = o.port;
    f.tls = o.tls;
    f.caFile = o.caFile;
    f.user = o.user;
    f.password = o.password;
    f.brokerText = o.brokerText();
    return f;
}

void addFleetOption(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        FleetOption,
        QStringLiteral("Show every station that publishes to the broker at URL (mqtt://host[:port] "
                       "or mqtts://host[:port]) in the fleet window, and nothing else; "
                       "--mqtt-user, --mqtt-ca and --mqtt-password-file log in as for "
                       "publishing."),
        QStringLiteral("URL")));
}

FleetOptionsResult fleetOptionsFrom(const QCommandLineParser &parser,
                                    const QProcessEnvironment &environment)
{
    // Neither options nor an error: this is how a caller tells "not asked for" from a value that
    // was refused.
    if (!parser.isSet(FleetOption))
        return {};
    // The first match in this order is the one reported: with both --port and --demo given, the
    // message names --demo. The --mqtt-user, --mqtt-ca and --mqtt-password-file options are not
    // listed because they are read below for the fleet's own login.
    for (const char *other :
         {"mqtt", "station", "ha-discovery", "demo", "port", "unattended", "review", "alarms"}) {
        if (parser.isSet(QString::fromLatin1(other)))
            return {std::nullopt, QStringLiteral("--fleet shows the stations of a broker; it "
                                                 "takes no --%1.")
                                      .arg(QString::fromLatin1(other))};
    }
    // The values go through the same check as those for publishing, so a URL or password file is
    // judged alike in both uses.
    PublishSettings settings;
    settings.broker = parser.value(FleetOption);
    settings.station = NoStation;
    settings.user = parser.value(QStringLiteral("mqtt-user"));
    settings.caFile = parser.value(QStringLiteral("mqtt-ca"));
    settings.passwordFile = parser.value(QStringLiteral("mqtt-password-file"));
    const PublishOptionsResult r = publishOptionsFrom(settings, environment);
    // A result with neither options nor an error gets a message here; passed on as it is, it would
    // look as if --fleet had not been given.
    if (!r.options)
        return {std::nullopt,
                r.error.isEmpty() ? QStringLiteral("--fleet needs a broker URL.") : r.error};
    return {fleetOptionsOf(*r.options), {}};
}

FleetOptionsResult fleetOptionsFrom(const PublishSettings &stored, const QString &url,
                                    const QProcessEnvironment &environment)
{
    PublishSettings settings = stored;
    settings.station = NoStation;
    if (url.trimmed() != stored.broker.trimmed()) {
        settings = PublishSettings();
        settings.broker = url;
        settings.station = NoStation;
    }
    const PublishOptionsResult r = publishOptionsFrom(settings, environment);
    if (!r.options)
        return {std::nullopt, r.error.isEmpty() ? QStringLiteral("No broker given.") : r.error};
    return {fleetOptionsOf(*r.options), {}};
}

int runFleet(QApplication &app, const FleetOptions &options)
{
    QGuiApplication::setWindowIcon(programIcon());
    SystemClock clock;
    // The service refers to the clock and the window to the service, so the order of these locals
    // matters: they are destroyed in reverse, the window first, after the event loop has returned.
    FleetService service(options, clock);
    FleetWindow window(service);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app,
                     [] { QCoreApplication::exit(0); });
    quitOnTerminationSignals(&window);
    service.start();
    window.show();
    return app.exec();
}
